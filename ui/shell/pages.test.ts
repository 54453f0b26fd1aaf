import { describe, expect, it } from 'vitest';
import type { Crumb } from '../navigation/BreadcrumbsContext';
import type { PageId } from '../navigation/pageIds';
import { backTarget, breadcrumbItems, crumbAction, isPageEntry, pageHeading, PAGES } from './pages';

describe('back arrow', () => {
  it.each([
    ['concours-partie', 'concours-edit'],
    ['concours-edit', 'concours'],
    ['concours-new', 'concours'],
    ['concours', 'dashboard'],
    ['settings', 'dashboard'],
    ['dashboard', 'dashboard'],
    ['not-a-page', 'dashboard'],
  ])('from %s goes to %s', (from, to) => {
    expect(backTarget(from as PageId)).toBe(to);
  });
});

describe('heading', () => {
  it.each([
    // page, title, concoursTitle, heading
    ['concours', '', '', 'Concours'],
    ['concours-edit', 'Concours de Noël', 'Concours de Noël', 'Concours de Noël'],
    ['concours-partie', 'Partie 2', 'Concours de Noël', 'Concours de Noël'],
    ['settings', '', 'Ancien', 'Paramètres'],
    ['unknown', '', '', ''],
  ])('%s with title "%s" reads "%s"', (page, title, concoursTitle, heading) => {
    expect(pageHeading(page as PageId, title, concoursTitle)).toBe(heading);
  });
});

const labels = (items: Crumb[]) => items.map((c) => c.label);

describe('breadcrumb items', () => {
  it.each<[PageId, string[]]>([
    ['concours', ['Accueil', 'Concours']],
    ['concours-new', ['Accueil', 'Concours', 'Nouveau concours']],
    ['concours-edit', ['Accueil', 'Concours', 'Modifier un concours']],
    ['concours-partie', ['Accueil', 'Concours', 'Belote du 12', 'Parties']],
    ['settings', ['Accueil', 'Paramètres']],
  ])('trail of %s', (page, expected) => {
    const built = breadcrumbItems(page, 'default', [], 'Belote du 12');
    expect('items' in built && labels(built.items)).toEqual(expected);
  });

  it('on the rounds page the tournament crumb leads back to the edit page', () => {
    const built = breadcrumbItems('concours-partie', 'default', [], 'Belote du 12');
    if (!('items' in built)) throw new Error('expected a trail');
    const crumb = built.items[2];
    expect(isPageEntry(crumb)).toBe(false);
    const went: string[] = [];
    crumbAction(crumb, (p) => went.push(p))?.();
    expect(went).toEqual(['concours-edit']);
  });

  it('extras follow the trail, and the tournament crumb stays just before the last one', () => {
    const built = breadcrumbItems('concours-partie', 'default', [{ label: 'Résultats' }], 'Belote');
    expect('items' in built && labels(built.items)).toEqual([
      'Accueil',
      'Concours',
      'Parties',
      'Belote',
      'Résultats',
    ]);
  });

  it('a single free text in replace mode is shown instead of a trail', () => {
    expect(breadcrumbItems('dashboard', 'replace', [{ label: 'Bienvenue 👋' }], '')).toEqual({
      text: 'Bienvenue 👋',
    });
  });

  it.each<[string, Crumb[]]>([
    ['before its greeting is set', []],
    ['with extras of its own', [{ label: 'x', page: 'concours' }]],
  ])('the dashboard never has a trail, %s: its line stays empty', (_, extras) => {
    expect(breadcrumbItems('dashboard', 'default', extras, '')).toEqual({ text: '' });
  });

  it('replace mode with a page entry or several crumbs still draws a trail', () => {
    const one = breadcrumbItems('settings', 'replace', [PAGES.concours], '');
    expect('items' in one && labels(one.items)).toEqual(['Concours']);
    const two = breadcrumbItems('settings', 'replace', [{ label: 'A' }, { label: 'B' }], '');
    expect('items' in two && labels(two.items)).toEqual(['A', 'B']);
  });

  it('only page entries, crumbs with a page and crumbs with an action are clickable', () => {
    let ran = 0;
    const went: string[] = [];
    const go = (p: string) => went.push(p);
    expect(crumbAction({ label: 'seul' }, go)).toBeNull();
    crumbAction(PAGES.settings, go)?.();
    crumbAction({ label: 'x', page: 'concours' }, go)?.();
    crumbAction({ label: 'y', onClick: () => ran++ }, go)?.();
    expect(went).toEqual(['settings', 'concours']);
    expect(ran).toBe(1);
  });
});
