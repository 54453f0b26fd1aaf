import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';

vi.mock('../lib/bridge', () => import('../test/fakeBridge'));

import { fake } from '../test/fakeBridge';
import { BreadcrumbsProvider } from './BreadcrumbsContext';
import { PageProvider } from './PageContext';
import { WindowRoot } from './WindowRoot';
import { pageFor } from './routes';

function renderRoot() {
  return render(
    <PageProvider>
      <BreadcrumbsProvider>
        <WindowRoot />
      </BreadcrumbsProvider>
    </PageProvider>,
  );
}

const root = document.documentElement;

beforeEach(() => {
  fake.reset();
  root.removeAttribute('data-theme');
  fake.commands.set('get_setting_command', () => 'default');
});
afterEach(() => vi.restoreAllMocks());

describe('window root', () => {
  it.each([
    ['splash', 'Vérification des mises à jour…'],
    ['main', 'Accueil'],
    ['anything-else', 'Accueil'],
  ])('the label %s picks its page', async (label, text) => {
    fake.label = label;
    renderRoot();
    expect((await screen.findAllByText(text)).length).toBeGreaterThan(0);
  });

  it('the hall window shows its own page without the frame', async () => {
    fake.label = 'ecran-salle';
    renderRoot();
    expect(await screen.findByRole('button', { name: 'Fermer' })).toBeInTheDocument();
    expect(screen.queryByRole('complementary', { name: 'Menu principal' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Agrandir' })).toBeNull();
  });

  it.each([
    ['red', 'red'],
    ['pas-un-theme', 'pas-un-theme'],
    ['default', null],
    ['', null],
  ])('applies the stored theme %s', async (stored, attr) => {
    root.setAttribute('data-theme', 'gold'); // what the pre-theme script may have set
    fake.commands.set('get_setting_command', () => stored);
    renderRoot();
    await waitFor(() => expect(root.getAttribute('data-theme')).toBe(attr));
    expect(fake.invoked).toContainEqual({ cmd: 'get_setting_command', args: { code: 'theme', default: 'default' } });
  });

  it('a failed theme read keeps what the document had', async () => {
    root.setAttribute('data-theme', 'gold');
    fake.commands.set('get_setting_command', () => {
      throw 'Erreur base de données: locked';
    });
    renderRoot();
    await screen.findAllByText('Accueil');
    expect(root.getAttribute('data-theme')).toBe('gold');
  });

  it('cancels the context menu and forces the light scheme', async () => {
    root.classList.add('dark');
    renderRoot();
    await screen.findAllByText('Accueil');
    expect(root.classList.contains('dark')).toBe(false);
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
  });

  it('a page loaded on first use shows in the page area', async () => {
    renderRoot();
    fireEvent.click(await screen.findByRole('button', { name: 'Concours' }));
    expect(await screen.findByText('Tous les concours')).toBeInTheDocument();
  });

  it.each([
    ['concours-edit', null, false],
    ['concours-partie', null, false],
    ['concours-edit', 4, true],
    ['concours-partie', 4, true],
    ['inconnue', 4, false],
    ['settings', null, true],
  ])('page %s with tournament %s shows a page: %s', (page, id, shown) => {
    expect(pageFor(page, id) !== null).toBe(shown);
  });
});

describe('closing the main window', () => {
  it('destroys the splash and the hall windows first', async () => {
    fake.windows = new Set(['main', 'splash', 'ecran-salle']);
    renderRoot();
    await waitFor(() => expect(fake.closeHandlers.has('main')).toBe(true));
    await fake.requestClose('main');
    const destroyed = fake.calls.filter((c) => c.op === 'destroy').map((c) => c.label);
    expect(destroyed).toEqual(['splash', 'ecran-salle']);
    expect(fake.windows.size).toBe(0);
  });

  it('only the main window listens for its close', async () => {
    fake.label = 'ecran-salle';
    fake.windows = new Set(['main', 'ecran-salle']);
    renderRoot();
    await screen.findByRole('button', { name: 'Fermer' });
    expect(fake.closeHandlers.has('main')).toBe(false);
  });

  it('a failure still lets the main window close', async () => {
    fake.windows = new Set(['main', 'ecran-salle']);
    renderRoot();
    await waitFor(() => expect(fake.closeHandlers.has('main')).toBe(true));
    fake.windowsError = new Error('bridge down');
    await expect(fake.requestClose('main')).resolves.toBeUndefined();
    expect(fake.windows.has('main')).toBe(false);
  });
});
