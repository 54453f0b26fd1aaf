import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, host } from '../test/fakeTransport';
import type { Participant } from '../lib/records';
import { ParticipantsPanel } from './ParticipantsPanel';
import { participantsFrom, player, probe, renderPage, shown, team } from '../test/pageTest';
import { FrameProviders } from '../test/render';

let list: Participant[];

beforeEach(() => {
  host.reset();
  list = participantsFrom([]);
  host.handle('add_participant', (a) => {
    list.push({
      id: 200 + a.numero,
      numero: a.numero,
      nom: a.nom,
      joueur1: a.joueur1,
      joueur2: a.joueur2,
      lot: null,
      concours_id: a.concoursId,
    });
    return null;
  });
  host.handle('update_participant', () => null);
  host.handle('delete_participant', () => null);
  host.handle('lock_concours', () => null);
});

const teams = (n: number) => Array.from({ length: n }, (_, i) => team(i + 1));
const field = (label: string) => screen.getByLabelText<HTMLInputElement>(new RegExp(`^${label}`));
const row = (text: string) => screen.getByText(text).closest('li') as HTMLElement;
const reads = () => host.invoked('get_participants').length;

function show(modeParticipation: string, locked = false) {
  return renderPage(
    <ParticipantsPanel concoursId={1} modeParticipation={modeParticipation} locked={locked} />,
  );
}

describe('participants panel', () => {
  it('an empty tournament: the empty text, and going on is refused', async () => {
    const user = userEvent.setup();
    show('equipes');
    await shown('Aucun participant pour le moment.');
    await user.click(screen.getByRole('button', { name: 'Accéder au concours' }));
    await shown('Impossible de lancer le concours');
    expect(screen.getByText("Le nombre d'équipes doit être un multiple de 2.")).toBeVisible();
  });

  it('a list read for the tournament shown before, answering last, is not shown', async () => {
    const first = deferred<Participant[]>();
    host.handle('get_participants', (a) =>
      a.concoursId === 1 ? first.promise : [{ ...team(1, 'Bea', 'Bo'), concours_id: 2 }],
    );
    const panel = (concoursId: number) => (
      <FrameProviders>
        <ParticipantsPanel concoursId={concoursId} modeParticipation="equipes" locked={false} />
      </FrameProviders>
    );
    const { rerender } = render(panel(1));
    rerender(panel(2));
    await shown('1. Bea & Bo');
    first.resolve([team(1, 'Ann', 'Al'), team(2)]);
    await first.promise;
    await waitFor(() => expect(host.invoked('get_participants')).toHaveLength(2));
    expect(screen.queryByText('1. Ann & Al')).toBeNull();
    expect(screen.getByText('1. Bea & Bo')).toBeVisible();
  });

  describe('entry form', () => {
    it.each([
      ['equipes', { 'Joueur 1': 'Anne', 'Joueur 2': '' }],
      ['equipes', { 'Joueur 1': '', 'Joueur 2': 'Paul' }],
      ['individuel', { 'Nom du participant': '' }],
    ])('%s with an empty name %j calls nothing', async (mode, values) => {
      const user = userEvent.setup();
      show(mode);
      await screen.findByText('Aucun participant pour le moment.');
      for (const [label, v] of Object.entries(values)) if (v) await user.type(field(label), v);
      await user.click(screen.getByRole('button', { name: 'Ajouter' }));
      await user.type(field(Object.keys(values)[0]), '{Enter}');
      expect(host.invoked().map((c) => c.cmd)).toEqual(['get_participants']);
    });

    it.each([
      [
        'equipes',
        { 'Joueur 1': 'Anne', 'Joueur 2': ' Paul ' },
        { nom: null, joueur1: 'Anne', joueur2: ' Paul ' },
        '6. Anne &  Paul ',
      ],
      [
        'individuel',
        { 'Nom du participant': 'Martin' },
        { nom: 'Martin', joueur1: null, joueur2: null },
        '6. Martin',
      ],
    ])(
      '%s: Enter adds under the next number, then empties the form and reads the list again',
      async (mode, values, names, label) => {
        const user = userEvent.setup();
        list.push(
          ...(mode === 'equipes' ? [team(1), team(2), team(5)] : [player(1), player(2), player(5)]),
        );
        show(mode);
        await screen.findByText(/^5\./);
        const labels = Object.keys(values);
        for (const [label, v] of Object.entries(values)) await user.type(field(label), v);
        await user.type(field(labels[labels.length - 1]), '{Enter}');
        await screen.findByText(label, { normalizer: (s) => s });
        expect(host.invoked('add_participant').map((c) => c.args)).toEqual([
          { concoursId: 1, numero: 6, ...names },
        ]);
        for (const label of labels) expect(field(label)).toHaveValue('');
        expect(field(labels[0])).toHaveFocus();
        expect(reads()).toBe(2);
      },
    );

    it('a double Enter adds once', async () => {
      const user = userEvent.setup();
      const answer = deferred<null>();
      host.handle('add_participant', () => answer.promise);
      show('individuel');
      await screen.findByText('Aucun participant pour le moment.');
      await user.type(field('Nom du participant'), 'Martin{Enter}{Enter}');
      await user.click(screen.getByRole('button', { name: 'Ajouter' }));
      answer.resolve(null);
      await waitFor(() => expect(field('Nom du participant')).toHaveValue(''));
      expect(host.invoked('add_participant')).toHaveLength(1);
    });

    it('a refused addition keeps the names and shows nothing', async () => {
      const user = userEvent.setup();
      host.handle('add_participant', () => {
        throw 'Erreur base de données: UNIQUE constraint failed: participants.concours_id, participants.numero';
      });
      show('individuel');
      await screen.findByText('Aucun participant pour le moment.');
      await user.type(field('Nom du participant'), 'Martin{Enter}');
      await waitFor(() => expect(host.invoked('add_participant')).toHaveLength(1));
      expect(field('Nom du participant')).toHaveValue('Martin');
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(reads()).toBe(1);
    });

    it('the pencil corrects a participant under its id', async () => {
      const user = userEvent.setup();
      list.push(team(1, 'Anne', 'Paul'), team(2));
      show('equipes');
      await user.click(
        within(await waitFor(() => row('1. Anne & Paul'))).getByRole('button', {
          name: 'Modifier 1',
        }),
      );
      expect(field('Joueur 1')).toHaveValue('Anne');
      expect(field('Joueur 2')).toHaveValue('Paul');
      await user.clear(field('Joueur 2'));
      await user.type(field('Joueur 2'), 'Pierre');
      await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
      await screen.findByRole('button', { name: 'Ajouter' });
      expect(host.invoked('update_participant').map((c) => c.args)).toEqual([
        { id: 101, nom: null, joueur1: 'Anne', joueur2: 'Pierre' },
      ]);
      expect(host.invoked('add_participant')).toHaveLength(0);
    });

    it('names from the database are shown as text', async () => {
      list.push(team(1, '<b>Anne</b>', '<img src=x onerror=alert(1)>'));
      show('equipes');
      await shown('1. <b>Anne</b> & <img src=x onerror=alert(1)>');
      expect(document.querySelector('li b, li img')).toBeNull();
    });
  });

  describe('the list after a save or an import', () => {
    // The elements asked to come into sight, by their text.
    const broughtIntoSight = vi.spyOn(Element.prototype, 'scrollIntoView');
    const brought = () => broughtIntoSight.mock.contexts.map((el) => (el as Element).textContent);
    afterEach(() => broughtIntoSight.mockClear());

    it.each([
      [
        'an addition brings the new row into sight',
        async (user: ReturnType<typeof userEvent.setup>) => {
          await user.type(field('Joueur 1'), 'Anne');
          await user.type(field('Joueur 2'), 'Paul{Enter}');
          await screen.findByText('13. Anne & Paul');
        },
        ['13. Anne & Paul'],
      ],
      [
        // It may take more lines than before.
        'a correction brings the corrected row into sight',
        async (user: ReturnType<typeof userEvent.setup>) => {
          await user.click(screen.getByRole('button', { name: 'Modifier 3' }));
          await user.type(field('Joueur 2'), 'x{Enter}');
          await screen.findByRole('button', { name: 'Ajouter' });
          await waitFor(() => expect(reads()).toBe(2));
        },
        ['3. A3 & B3'],
      ],
      [
        'an import leaves the list where it stands',
        async (user: ReturnType<typeof userEvent.setup>) => {
          host.dialogAnswers.push('/tmp/p.csv');
          host.handle('import_participants', () => {
            list.push(team(13), team(14));
            return null;
          });
          // A list of its own at each reading, as the core sends.
          host.handle('get_participants', () => [...list]);
          await user.click(screen.getByRole('button', { name: 'Importer des participants (CSV)' }));
          await user.click(await screen.findByRole('button', { name: 'Importer' }));
          await screen.findByText('14. A14 & B14');
        },
        [],
      ],
    ])('%s', async (_case, act, rows) => {
      const user = userEvent.setup();
      list.push(...teams(12));
      show('equipes');
      await screen.findByText('12. A12 & B12');
      broughtIntoSight.mockClear();
      await act(user);
      expect(brought()).toEqual(rows);
    });

    it('a correction after an addition whose list could not be read brings the corrected row alone into sight', async () => {
      const user = userEvent.setup();
      list.push(...teams(2));
      let readings = 0;
      host.handle('get_participants', () => {
        if (++readings === 2) throw 'Erreur base de données: database is locked';
        return [...list];
      });
      show('equipes');
      await screen.findByText('2. A2 & B2');
      await user.type(field('Joueur 1'), 'Anne');
      await user.type(field('Joueur 2'), 'Paul{Enter}');
      await waitFor(() => expect(reads()).toBe(2));
      await user.click(screen.getByRole('button', { name: 'Modifier 1' }));
      await user.type(field('Joueur 2'), 'x{Enter}');
      // The list read after the correction shows the team added before it.
      await screen.findByText('3. Anne & Paul');
      expect(brought()).toEqual(['1. A1 & B1']);
    });
  });

  describe('deletion', () => {
    it.each([
      ['equipes', 'Supprimer cette équipe ?', '1. A1 & B1'],
      ['individuel', 'Supprimer ce participant ?', '1. P1'],
    ])('%s: asks "%s", deletes and reads the list again', async (mode, title, text) => {
      const user = userEvent.setup();
      list.push(mode === 'equipes' ? team(1) : player(1));
      show(mode);
      await user.click(
        within(await waitFor(() => row(text))).getByRole('button', { name: 'Supprimer 1' }),
      );
      await shown(title);
      expect(screen.getByRole('button', { name: 'Oui, supprimer' })).toHaveStyle({
        backgroundColor: '#d33',
      });
      await user.click(screen.getByRole('button', { name: 'Oui, supprimer' }));
      await waitFor(() => expect(reads()).toBe(2));
      expect(host.invoked('delete_participant').map((c) => c.args)).toEqual([{ id: 101 }]);
    });

    it.each([
      [
        'the received text',
        'Erreur base de données: database is locked',
        'Erreur base de données: database is locked',
      ],
      ['"Erreur inconnue" without one', '', 'Erreur inconnue'],
    ])('a failure shows "Suppression impossible" with %s', async (_case, error, text) => {
      const user = userEvent.setup();
      host.handle('delete_participant', () => {
        throw error;
      });
      list.push(team(1));
      show('equipes');
      await user.click(
        within(await waitFor(() => row('1. A1 & B1'))).getByRole('button', { name: 'Supprimer 1' }),
      );
      await user.click(await screen.findByRole('button', { name: 'Oui, supprimer' }));
      await shown('Suppression impossible');
      expect(screen.getByText(text)).toBeVisible();
      expect(screen.getByRole('button', { name: 'OK' })).toHaveStyle({
        backgroundColor: '#6b7280',
      });
      expect(reads()).toBe(1);
    });
  });

  describe('lock', () => {
    it.each([
      ['equipes', 5, false],
      ['equipes', 6, true],
      ['individuel', 6, false],
      ['individuel', 8, true],
    ])('%s with %i: offered %s', async (mode, n, offered) => {
      const user = userEvent.setup();
      list.push(
        ...Array.from({ length: n }, (_, i) => (mode === 'equipes' ? team(i + 1) : player(i + 1))),
      );
      show(mode);
      await screen.findByText(new RegExp(`^${n}\\.`));
      await user.click(screen.getByRole('button', { name: 'Accéder au concours' }));
      if (!offered) {
        await shown('Impossible de lancer le concours');
        expect(
          screen.getByText(
            mode === 'individuel'
              ? 'Le nombre de participants doit être un multiple de 4.'
              : "Le nombre d'équipes doit être un multiple de 2.",
          ),
        ).toBeVisible();
        await user.click(screen.getByRole('button', { name: 'OK' }));
        expect(host.invoked('lock_concours')).toHaveLength(0);
        expect(probe()).toHaveAttribute('data-page', 'dashboard');
        return;
      }
      await shown('Verrouiller les inscriptions ?');
      expect(
        screen.getByText(
          "Après validation, il ne sera plus possible d'ajouter ou de supprimer des participants.",
        ),
      ).toBeVisible();
      expect(screen.getByRole('button', { name: 'Oui, verrouiller' })).toHaveStyle({
        backgroundColor: '#d33',
      });
      await user.click(screen.getByRole('button', { name: 'Oui, verrouiller' }));
      await waitFor(() => expect(probe()).toHaveAttribute('data-page', 'concours-partie'));
      expect(host.invoked('lock_concours').map((c) => c.args)).toEqual([{ id: 1 }]);
      await shown('Inscriptions verrouillées. Le concours peut commencer !');
    });

    it('a refused lock shows nothing and the panel stays', async () => {
      const user = userEvent.setup();
      host.handle('lock_concours', () => {
        throw 'NotFound: Concours introuvable';
      });
      list.push(...teams(2));
      show('equipes');
      await screen.findByText('2. A2 & B2');
      await user.click(screen.getByRole('button', { name: 'Accéder au concours' }));
      await user.click(await screen.findByRole('button', { name: 'Oui, verrouiller' }));
      await waitFor(() => expect(host.invoked('lock_concours')).toHaveLength(1));
      expect(probe()).toHaveAttribute('data-page', 'dashboard');
      expect(screen.queryByText('NotFound: Concours introuvable')).toBeNull();
    });

    it('locked: no form and no bins; the pencil still corrects, the files still work, going on asks nothing', async () => {
      const user = userEvent.setup();
      list.push(...teams(2));
      show('equipes', true);
      await screen.findByText('2. A2 & B2');
      expect(screen.queryByRole('button', { name: 'Ajouter' })).toBeNull();
      expect(screen.queryByRole('button', { name: /^Supprimer/ })).toBeNull();
      expect(screen.getByRole('button', { name: 'Importer des participants (CSV)' })).toBeVisible();
      expect(
        screen.getByRole('button', { name: 'Télécharger la liste des participants (CSV)' }),
      ).toBeVisible();

      await user.click(screen.getByRole('button', { name: 'Modifier 2' }));
      await user.type(field('Joueur 1'), 'x{Enter}');
      await waitFor(() => expect(screen.queryByRole('button', { name: 'Enregistrer' })).toBeNull());
      expect(host.invoked('update_participant').map((c) => c.args)).toEqual([
        { id: 102, nom: null, joueur1: 'A2x', joueur2: 'B2' },
      ]);

      await user.click(screen.getByRole('button', { name: 'Accéder au concours' }));
      expect(probe()).toHaveAttribute('data-page', 'concours-partie');
      expect(host.invoked('lock_concours')).toHaveLength(0);
    });
  });

  describe('CSV files', () => {
    const importButton = () =>
      screen.getByRole('button', { name: 'Importer des participants (CSV)' });

    it('a cancelled file choice shows no confirmation', async () => {
      const user = userEvent.setup();
      host.dialogAnswers.push(null);
      show('equipes');
      await screen.findByText('Aucun participant pour le moment.');
      await user.click(importButton());
      await waitFor(() => expect(host.dialogs).toHaveLength(1));
      expect(host.dialogs[0]).toMatchObject({
        op: 'open',
        args: { options: { filters: [{ name: '', extensions: ['csv'] }] } },
      });
      expect(screen.queryByText('Importer des participants', { selector: 'h2' })).toBeNull();
      expect(host.invoked('import_participants')).toHaveLength(0);
    });

    it.each([
      ['imports and reads the list again', null, 'Participants importés avec succès', 2],
      [
        'shows the refusal and keeps the list',
        'Erreur CSV',
        "Erreur lors de l'import : Erreur CSV",
        1,
      ],
    ])('confirmed: %s', async (_case, error, text, readCount) => {
      const user = userEvent.setup();
      host.dialogAnswers.push('/tmp/p.csv');
      host.handle('import_participants', () => {
        if (error) throw error;
        return null;
      });
      show('equipes');
      await screen.findByText('Aucun participant pour le moment.');
      await user.click(importButton());
      expect(
        await screen.findByText(
          'Les participants seront ajoutés à la liste existante. Si un numéro de participant existe déjà, il sera mis à jour avec les nouvelles informations.',
        ),
      ).toBeVisible();
      await user.click(screen.getByRole('button', { name: 'Importer' }));
      await shown(text);
      expect(host.invoked('import_participants').map((c) => c.args)).toEqual([
        { concoursId: 1, path: '/tmp/p.csv' },
      ]);
      await waitFor(() => expect(reads()).toBe(readCount));
    });

    it.each([
      ['writes to the chosen path', '/tmp/p.csv', 'Participants exportés', 1],
      ['a cancelled choice calls nothing', null, null, 0],
    ])('export %s', async (_case, answer, text, calls) => {
      const user = userEvent.setup();
      host.dialogAnswers.push(answer);
      host.handle('export_participants', () => null);
      show('individuel');
      await screen.findByText('Aucun participant pour le moment.');
      await user.click(
        screen.getByRole('button', { name: 'Télécharger la liste des participants (CSV)' }),
      );
      await waitFor(() => expect(host.dialogs).toHaveLength(1));
      expect(host.dialogs[0]).toMatchObject({
        op: 'save',
        args: {
          options: {
            defaultPath: 'Participants.csv',
            filters: [{ name: '', extensions: ['csv'] }],
          },
        },
      });
      if (text) await shown(text);
      expect(host.invoked('export_participants').map((c) => c.args)).toEqual(
        calls ? [{ concoursId: 1, path: answer }] : [],
      );
    });
  });
});
