import { beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { host } from '../test/fakeTransport';
import type { Concours } from '../lib/records';
import { RecentConcoursList } from './RecentConcoursList';
import { concours, probe, renderPage, shown } from '../test/pageTest';
import { shortDateText } from './rules';

let stored: Concours[];

beforeEach(() => {
  host.reset();
  stored = [
    concours({ id: 2, nom: 'Grand   prix  d’été', lieu: null, date: '2025-07-01' }),
    concours({ id: 1, nom: '<img src=x onerror=alert(1)>', lieu: 'Salle <i>A</i>' }),
  ];
  host.handle('list_concours', () => stored);
});

/** The card of a tournament, once shown. */
const card = (id: number) =>
  waitFor(() => {
    const li = document.querySelector(`li[data-concours-id="${id}"]`);
    if (!li) throw new Error(`no card ${id}`);
    return li as HTMLElement;
  });
const listCalls = () => host.invoked('list_concours').length;

describe('tournament list widget', () => {
  it('with no tournament shows its empty text and the import button, without view buttons', async () => {
    stored = [];
    renderPage(<RecentConcoursList />);
    await shown('Aucun concours enregistré.');
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      'Importer un concours',
    ]);
  });

  it('keeps "Chargement..." when the list cannot be read', async () => {
    host.handle('list_concours', () => {
      throw 'Erreur base de données: database is locked';
    });
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderPage(<RecentConcoursList limit={4} />);
    await waitFor(() => expect(err).toHaveBeenCalled());
    expect(screen.getByText('Chargement...')).toBeVisible();
    err.mockRestore();
  });

  it('asks with its limit and shows each card with its place, or "Lieu non défini", and its date; names as text', async () => {
    renderPage(<RecentConcoursList limit={4} defaultView="grid" />);
    expect((await card(2)).querySelector('h3')?.textContent).toBe('Grand   prix  d’été');
    expect((await card(1)).querySelector('h3')?.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(host.invoked('list_concours').map((c) => c.args)).toEqual([{ limit: 4 }]);
    expect(within(await card(2)).getByText('Lieu non défini')).toBeVisible();
    expect(within(await card(2)).getByText(shortDateText('2025-07-01'))).toBeVisible();
    expect(within(await card(1)).getByText('Salle <i>A</i>')).toBeVisible();
    expect(document.querySelector('li img, li i')).toBeNull();
    expect(screen.getByRole('list')).toHaveAttribute('data-view', 'grid');
  });

  it('without a limit asks for every tournament; the view buttons switch the view', async () => {
    const user = userEvent.setup();
    renderPage(<RecentConcoursList />);
    await screen.findByText('Lieu non défini');
    expect(host.invoked('list_concours').map((c) => c.args)).toEqual([{}]);
    expect(screen.getByRole('list')).toHaveAttribute('data-view', 'list');
    expect(screen.getByRole('button', { name: 'Affichage en liste' })).toHaveClass('bg-primary');
    await user.click(screen.getByRole('button', { name: 'Affichage en grille' }));
    expect(screen.getByRole('list')).toHaveAttribute('data-view', 'grid');
    expect(screen.getByRole('button', { name: 'Affichage en grille' })).toHaveClass('bg-primary');
    expect(screen.getByRole('button', { name: 'Affichage en liste' })).toHaveClass('bg-white');
  });

  it('a click on a card opens the tournament; its buttons do not', async () => {
    const user = userEvent.setup();
    host.dialogAnswers.push(null);
    renderPage(<RecentConcoursList />);
    await screen.findByText('Lieu non défini');
    await user.click(within(await card(1)).getByRole('button', { name: /^Exporter / }));
    await user.click(within(await card(1)).getByRole('button', { name: /^Supprimer / }));
    await user.click(await screen.findByRole('button', { name: 'Annuler' }));
    expect(probe()).toHaveAttribute('data-page', 'dashboard');
    await user.click(within(await card(2)).getByText('Lieu non défini'));
    expect(probe()).toHaveAttribute('data-page', 'concours-edit');
    expect(probe()).toHaveAttribute('data-editing', '2');
  });

  it.each([
    ['Enter', '{Enter}'],
    ['Space', ' '],
  ])(
    'a card is reached with Tab and opened with %s; its buttons carry its name',
    async (_key, key) => {
      const user = userEvent.setup();
      renderPage(<RecentConcoursList />);
      await screen.findByText('Lieu non défini');
      expect(
        within(await card(2)).getByRole('button', { name: 'Exporter Grand prix d’été' }),
      ).toBeInTheDocument();
      expect(
        within(await card(2)).getByRole('button', { name: 'Supprimer Grand prix d’été' }),
      ).toBeInTheDocument();
      // The toolbar's three buttons, then the first card.
      for (let i = 0; i < 4; i++) await user.tab();
      expect(await card(2)).toHaveFocus();
      await user.keyboard(key);
      expect(probe()).toHaveAttribute('data-page', 'concours-edit');
      expect(probe()).toHaveAttribute('data-editing', '2');
    },
  );

  it('Enter on a card’s button does its own work only', async () => {
    const user = userEvent.setup();
    host.dialogAnswers.push(null);
    renderPage(<RecentConcoursList />);
    within(await card(2))
      .getByRole('button', { name: /^Exporter / })
      .focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(host.dialogs.map((d) => d.op)).toEqual(['save']));
    expect(probe()).toHaveAttribute('data-page', 'dashboard');
  });

  describe('deletion', () => {
    it('asks, deletes, reloads and tells its page', async () => {
      const user = userEvent.setup();
      const onDeleted = vi.fn();
      host.handle('delete_concours', ({ id }) => {
        stored = stored.filter((c) => c.id !== id);
        return null;
      });
      renderPage(<RecentConcoursList limit={4} onConcoursDeleted={onDeleted} />);
      await user.click(within(await card(2)).getByRole('button', { name: /^Supprimer / }));
      await shown('Supprimer ce concours ?');
      expect(screen.getByText('Cette action est irréversible.')).toBeVisible();
      expect(screen.getByRole('button', { name: 'Oui, supprimer' })).toHaveStyle({
        backgroundColor: '#d33',
      });
      expect(screen.getByRole('button', { name: 'Annuler' })).toHaveStyle({
        backgroundColor: '#6b7280',
      });
      await user.click(screen.getByRole('button', { name: 'Oui, supprimer' }));
      await shown('Concours supprimé');
      expect(host.invoked('delete_concours').map((c) => c.args)).toEqual([{ id: 2 }]);
      expect(onDeleted).toHaveBeenCalledTimes(1);
      await waitFor(() => expect(screen.queryByText('Lieu non défini')).toBeNull());
      expect(listCalls()).toBe(2);
    });

    it.each([
      ['cancelled', false],
      ['refused', true],
    ])('%s: no reload and no call back', async (_case, confirm) => {
      const user = userEvent.setup();
      const onDeleted = vi.fn();
      host.handle('delete_concours', () => {
        throw 'Erreur base de données: database is locked';
      });
      renderPage(<RecentConcoursList onConcoursDeleted={onDeleted} />);
      await user.click(within(await card(2)).getByRole('button', { name: /^Supprimer / }));
      await user.click(
        await screen.findByRole('button', { name: confirm ? 'Oui, supprimer' : 'Annuler' }),
      );
      if (confirm) await shown('Erreur lors de la suppression');
      await waitFor(() => expect(screen.queryByText('Supprimer ce concours ?')).toBeNull());
      expect(host.invoked('delete_concours')).toHaveLength(confirm ? 1 : 0);
      expect(onDeleted).not.toHaveBeenCalled();
      expect(listCalls()).toBe(1);
    });

    it('a double click opens one confirmation', async () => {
      const user = userEvent.setup();
      host.handle('delete_concours', () => null);
      renderPage(<RecentConcoursList />);
      await user.dblClick(within(await card(2)).getByRole('button', { name: /^Supprimer / }));
      expect(await screen.findAllByText('Supprimer ce concours ?')).toHaveLength(1);
      await user.click(screen.getByRole('button', { name: 'Oui, supprimer' }));
      await screen.findByText('Concours supprimé');
      expect(host.invoked('delete_concours')).toHaveLength(1);
    });
  });

  describe('archive import', () => {
    it('a cancelled file choice shows no confirmation', async () => {
      const user = userEvent.setup();
      host.dialogAnswers.push(null);
      renderPage(<RecentConcoursList />);
      await user.click(await screen.findByRole('button', { name: 'Importer un concours' }));
      await waitFor(() => expect(host.dialogs).toHaveLength(1));
      expect(host.dialogs[0]).toMatchObject({
        op: 'open',
        args: {
          options: {
            multiple: false,
            filters: [{ name: 'Concours Belote', extensions: ['json'] }],
          },
        },
      });
      expect(screen.queryByText('Importer un concours', { selector: 'h2' })).toBeNull();
      expect(host.invoked('import_concours')).toHaveLength(0);
    });

    it.each([
      ['beside other tournaments', 2],
      ['into an empty list', 0],
    ])('%s: asks, imports the chosen file and reloads', async (_case, before) => {
      const user = userEvent.setup();
      stored = stored.slice(0, before);
      host.dialogAnswers.push('/tmp/a.json');
      host.handle('import_concours', () => {
        stored = [concours({ id: 9, nom: 'Importé' }), ...stored];
        return 9;
      });
      renderPage(<RecentConcoursList />);
      await user.click(await screen.findByRole('button', { name: 'Importer un concours' }));
      await shown('Le concours sera ajouté à la liste existante.');
      expect(screen.getByRole('button', { name: 'Importer' })).toHaveStyle({
        backgroundColor: '#2e7d32',
      });
      await user.click(screen.getByRole('button', { name: 'Importer' }));
      await shown('Concours importé avec succès');
      expect(host.invoked('import_concours').map((c) => c.args)).toEqual([{ path: '/tmp/a.json' }]);
      expect((await card(9)).querySelector('h3')?.textContent).toBe('Importé');
      expect(document.querySelectorAll('li[data-concours-id]')).toHaveLength(before + 1);
      expect(screen.getByRole('button', { name: 'Affichage en grille' })).toBeVisible();
      expect(screen.queryByText('Aucun concours enregistré.')).toBeNull();
    });

    it('a refused archive shows the received text and the list is not reloaded', async () => {
      const user = userEvent.setup();
      host.dialogAnswers.push('/tmp/a.json');
      host.handle('import_concours', () => {
        throw "Format d'import invalide ou non reconnu";
      });
      renderPage(<RecentConcoursList />);
      await user.click(await screen.findByRole('button', { name: 'Importer un concours' }));
      await user.click(await screen.findByRole('button', { name: 'Importer' }));
      await shown("Erreur lors de l'import : Format d'import invalide ou non reconnu");
      expect(listCalls()).toBe(1);
    });
  });

  describe('archive export', () => {
    it('offers the name with white-space runs as "_", then writes to the chosen path', async () => {
      const user = userEvent.setup();
      host.dialogAnswers.push('/tmp/x.json');
      host.handle('export_concours', () => null);
      renderPage(<RecentConcoursList />);
      await user.click(within(await card(2)).getByRole('button', { name: /^Exporter / }));
      await shown('Concours exporté');
      expect(host.dialogs[0]).toMatchObject({
        op: 'save',
        args: {
          options: {
            defaultPath: 'Grand_prix_d’été.json',
            filters: [{ name: 'Concours Belote', extensions: ['json'] }],
          },
        },
      });
      expect(host.invoked('export_concours').map((c) => c.args)).toEqual([
        { concoursId: 2, path: '/tmp/x.json' },
      ]);
      expect(listCalls()).toBe(1);
    });

    it.each([
      ['a cancelled choice calls nothing', null, null],
      [
        'a failure shows the received text',
        '/tmp/x.json',
        "Erreur lors de l'export : Écriture du fichier impossible: Permission refusée (os error 13)",
      ],
    ])('%s', async (_case, answer, text) => {
      const user = userEvent.setup();
      host.dialogAnswers.push(answer);
      host.handle('export_concours', () => {
        throw 'Écriture du fichier impossible: Permission refusée (os error 13)';
      });
      renderPage(<RecentConcoursList />);
      await user.click(within(await card(2)).getByRole('button', { name: /^Exporter / }));
      if (text) await shown(text);
      else await waitFor(() => expect(host.dialogs).toHaveLength(1));
      expect(host.invoked('export_concours')).toHaveLength(answer ? 1 : 0);
    });
  });
});
