import { beforeEach, describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, host } from '../test/fakeTransport';
import type { Concours } from '../lib/records';
import { concours, probe, renderPage, shown } from '../test/pageTest';
import { Breadcrumbs } from './Breadcrumbs';
import { DashboardPage } from './DashboardPage';

let stored: Concours[];

beforeEach(() => {
  host.reset();
  stored = [1, 2, 3].map((id) => concours({ id, nom: `Concours ${id}` }));
  host.handle('list_concours', ({ limit }) => stored.slice(0, limit));
  host.handle('count_concours', () => stored.length);
  host.handle('delete_concours', ({ id }) => {
    stored = stored.filter((c) => c.id !== id);
    return null;
  });
});

const countCard = () =>
  screen.getByText('Nombre total de concours').closest('[role="button"]') as HTMLElement;

describe('dashboard', () => {
  it('greets in place of a trail, shows "—" until counted, then the count and four recent tournaments at most', async () => {
    const answer = deferred<number>();
    host.handle('count_concours', () => answer.promise);
    renderPage(
      <>
        <Breadcrumbs />
        <DashboardPage />
      </>,
    );
    expect(screen.getByText('Bienvenue 👋')).toBeVisible();
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(within(countCard()).getByText('—')).toBeVisible();
    answer.resolve(12);
    expect(await within(countCard()).findByText('12')).toBeVisible();
    await shown('Concours 3');
    expect(host.invoked('list_concours').map((c) => c.args)).toEqual([{ limit: 4 }]);
    expect(screen.getByRole('list')).toHaveAttribute('data-view', 'grid');
    expect(screen.getByText('Concours ajoutés récemment')).toBeVisible();
  });

  it('a failed count keeps "—"', async () => {
    host.handle('count_concours', () => {
      throw 'Erreur base de données: database is locked';
    });
    renderPage(<DashboardPage />);
    await waitFor(() => expect(host.invoked('count_concours')).toHaveLength(1));
    await screen.findByText('Concours 1');
    expect(within(countCard()).getByText('—')).toBeVisible();
  });

  it('counts again after an import made in the list, from an empty installation too', async () => {
    const user = userEvent.setup();
    stored = [];
    host.dialogAnswers.push('/tmp/a.json');
    host.handle('import_concours', () => {
      stored = [concours({ id: 9, nom: 'Importé' })];
      return 9;
    });
    renderPage(<DashboardPage />);
    expect(await within(countCard()).findByText('0')).toBeVisible();
    await user.click(await screen.findByRole('button', { name: 'Importer un concours' }));
    await user.click(await screen.findByRole('button', { name: 'Importer' }));
    expect(await within(countCard()).findByText('1')).toBeVisible();
    expect(await screen.findByText('Importé')).toBeVisible();
  });

  it('counts again after a deletion made in the list', async () => {
    const user = userEvent.setup();
    renderPage(<DashboardPage />);
    expect(await within(countCard()).findByText('3')).toBeVisible();
    const card = (await screen.findByText('Concours 2')).closest('li') as HTMLElement;
    await user.click(within(card).getByRole('button', { name: /^Supprimer / }));
    await user.click(await screen.findByRole('button', { name: 'Oui, supprimer' }));
    expect(await within(countCard()).findByText('2')).toBeVisible();
    expect(host.invoked('count_concours')).toHaveLength(2);
  });

  it('a count read before a deletion that answers after the one read since is not shown', async () => {
    const user = userEvent.setup();
    const first = deferred<number>();
    let counts = 0;
    host.handle('count_concours', () => (++counts === 1 ? first.promise : stored.length));
    renderPage(<DashboardPage />);
    const card = (await screen.findByText('Concours 2')).closest('li') as HTMLElement;
    await user.click(within(card).getByRole('button', { name: /^Supprimer / }));
    await user.click(await screen.findByRole('button', { name: 'Oui, supprimer' }));
    expect(await within(countCard()).findByText('2')).toBeVisible();
    first.resolve(3);
    await first.promise;
    await screen.findByText('Concours supprimé');
    expect(within(countCard()).queryByText('3')).toBeNull();
    expect(within(countCard()).getByText('2')).toBeVisible();
  });

  it.each([
    ['the count card', () => countCard(), 'concours'],
    [
      '"Nouveau concours"',
      () => screen.getByRole('button', { name: 'Nouveau concours' }),
      'concours-new',
    ],
  ])('%s leads to %s', async (_case, target, page) => {
    const user = userEvent.setup();
    renderPage(<DashboardPage />);
    await screen.findByText('Concours 1');
    await user.click(target());
    expect(probe()).toHaveAttribute('data-page', page);
  });
});
