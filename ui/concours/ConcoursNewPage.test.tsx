import { beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, host } from '../test/fakeTransport';
import ConcoursNewPage from './ConcoursNewPage';
import { concours, probe, renderPage, shown } from '../test/pageTest';
import { IMPOSSIBLE_DATE } from '../kit/DateField';

const input = (label: RegExp) => screen.getByLabelText<HTMLInputElement>(label);
const createButton = () => screen.getByRole('button', { name: 'Créer le concours' });

async function fillRequired(user: ReturnType<typeof userEvent.setup>) {
  await user.type(input(/Nom du concours/), 'Belote <b>du</b> village');
  await user.type(input(/^Date/), '14/06/2025');
}

async function confirmCreation(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole('button', { name: 'Oui, créer le concours' }));
}

/** Fills what is required, asks for the creation and confirms it. */
async function createFilled(user: ReturnType<typeof userEvent.setup>) {
  await fillRequired(user);
  await user.click(createButton());
  await confirmCreation(user);
}

describe('creation page', () => {
  beforeEach(() => {
    host.reset();
    host.handle('create_concours', () => 7);
    host.handle('get_concours', ({ id }) => concours({ id }));
  });

  it('asks first, then sends every value of the form and opens the new tournament', async () => {
    const user = userEvent.setup();
    renderPage(<ConcoursNewPage />);
    await fillRequired(user);
    await user.type(input(/Lieu/), 'Mairie');
    await user.clear(input(/Donnes par partie/));
    await user.type(input(/Donnes par partie/), '6');
    await user.click(screen.getByRole('button', { name: /Individuel/ }));
    await user.click(screen.getByRole('button', { name: /Aléatoire/ }));

    await user.click(createButton());
    await shown('Valider la création de ce concours ?');
    expect(screen.getByText('Les informations ne seront plus modifiables.').tagName).toBe('P');
    expect(screen.getByRole('button', { name: 'Oui, créer le concours' })).toHaveStyle({
      backgroundColor: '#2e7d32',
    });
    expect(host.invoked('create_concours')).toHaveLength(0);

    await confirmCreation(user);
    await waitFor(() => expect(probe()).toHaveAttribute('data-page', 'concours-edit'));
    expect(probe()).toHaveAttribute('data-editing', '7');
    expect(host.invoked('create_concours').map((c) => c.args)).toEqual([
      {
        data: {
          id: null,
          nom: 'Belote <b>du</b> village',
          lieu: 'Mairie',
          date: '2025-06-14',
          nb_parties: 4,
          points_par_tour: 162,
          donnes_par_partie: 6,
          total_points_table: 972,
          min_points_equipe: 500,
          mode_participation: 'individuel',
          mode_tirage: 'aleatoire',
          inscriptions_bloquees: false,
          reglement: '',
        },
      },
    ]);
    expect(host.invoked('get_concours').map((c) => c.args)).toEqual([{ id: 7 }]);
    await shown('Concours enregistré !');
  });

  it('Enter in an input opens the same confirmation; cancelling sends nothing', async () => {
    const user = userEvent.setup();
    renderPage(<ConcoursNewPage />);
    await fillRequired(user);
    await user.type(input(/Lieu/), 'Mairie{Enter}');
    await shown('Valider la création de ce concours ?');
    await user.click(screen.getByRole('button', { name: 'Annuler' }));
    await waitFor(() =>
      expect(screen.queryByText('Valider la création de ce concours ?')).toBeNull(),
    );
    expect(host.invoked('create_concours')).toHaveLength(0);
    expect(probe()).toHaveAttribute('data-page', 'dashboard');
  });

  it.each([
    ['an empty name', /Nom du concours/, '', 'Veuillez renseigner ce champ.'],
    ['no rounds', /Nombre de parties/, '0', 'La valeur doit être supérieure ou égale à 1.'],
    [
      'more rounds than the core takes',
      /Nombre de parties/,
      '101',
      'La valeur doit être inférieure ou égale à 100.',
    ],
    [
      'an emptied deal count (read as 0)',
      /Donnes par partie/,
      '',
      'La valeur doit être supérieure ou égale à 1.',
    ],
    ['a fraction of a round', /Nombre de parties/, '2.5', 'Veuillez saisir un nombre entier.'],
    [
      'a negative minimum',
      /Points minimum équipe/,
      '-1',
      'La valeur doit être supérieure ou égale à 0.',
    ],
    ['an empty date', /^Date/, '', 'Veuillez renseigner ce champ.'],
    ['a day that does not exist', /^Date/, '31/02/2025', IMPOSSIBLE_DATE],
    ['a date in another order', /^Date/, '2025-06-14', IMPOSSIBLE_DATE],
  ])(
    'the constraint check stops %s after the confirmation, in French, and nothing is sent',
    async (_case, label, value, message) => {
      const user = userEvent.setup();
      renderPage(<ConcoursNewPage />);
      await fillRequired(user);
      fireEvent.change(input(label), { target: { value } });
      await user.click(createButton());
      await confirmCreation(user);
      await waitFor(() =>
        expect(screen.queryByText('Valider la création de ce concours ?')).toBeNull(),
      );
      expect(input(label)).toBeInvalid();
      expect(input(label).validationMessage).toBe(message);
      expect(host.invoked('create_concours')).toHaveLength(0);
    },
  );

  it.each(['14062025', '14/06/2025', '14/6/2025', '14.06.2025'])(
    'a date typed as %s is sent as 2025-06-14',
    async (typed) => {
      const user = userEvent.setup();
      renderPage(<ConcoursNewPage />);
      await user.type(input(/Nom du concours/), 'Coupe');
      await user.type(input(/^Date/), typed);
      await user.click(createButton());
      await confirmCreation(user);
      await waitFor(() => expect(host.invoked('create_concours')).toHaveLength(1));
      expect(host.invoked('create_concours')[0].args).toMatchObject({
        data: { date: '2025-06-14' },
      });
    },
  );

  it('a day picked in the calendar is sent as typed days are, and shows in French order', async () => {
    const user = userEvent.setup();
    renderPage(<ConcoursNewPage />);
    await user.type(input(/Nom du concours/), 'Coupe');
    await user.type(input(/^Date/), '1/6/2025');
    await user.click(screen.getByRole('button', { name: 'Choisir dans le calendrier' }));
    expect(await screen.findByText('juin 2025')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'dimanche 1 juin 2025' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await user.click(screen.getByRole('button', { name: 'Mois suivant' }));
    await user.click(await screen.findByRole('button', { name: 'lundi 14 juillet 2025' }));
    expect(input(/^Date/)).toHaveValue('14/07/2025');
    await user.click(createButton());
    await confirmCreation(user);
    await waitFor(() => expect(host.invoked('create_concours')).toHaveLength(1));
    expect(host.invoked('create_concours')[0].args).toMatchObject({ data: { date: '2025-07-14' } });
  });

  it('a double click or a second Enter never creates twice', async () => {
    const user = userEvent.setup();
    const answer = deferred<number>();
    host.handle('create_concours', () => answer.promise);
    renderPage(<ConcoursNewPage />);
    await fillRequired(user);
    await user.dblClick(createButton());
    await confirmCreation(user);
    // While the creation runs, the button and Enter do nothing more.
    await user.click(createButton());
    await user.type(input(/Lieu/), '{Enter}');
    expect(screen.queryByText('Valider la création de ce concours ?')).toBeNull();
    answer.resolve(8);
    await waitFor(() => expect(probe()).toHaveAttribute('data-editing', '8'));
    expect(host.invoked('create_concours')).toHaveLength(1);
  });

  it('a failed creation shows its text and leaves the form as it was', async () => {
    const user = userEvent.setup();
    host.handle('create_concours', () => {
      throw 'Erreur base de données: disk I/O error';
    });
    renderPage(<ConcoursNewPage />);
    await createFilled(user);
    await shown("Erreur lors de l'enregistrement.");
    expect(input(/Nom du concours/)).toHaveValue('Belote <b>du</b> village');
    expect(probe()).toHaveAttribute('data-page', 'dashboard');
  });

  it('created but not read back: the page stays on the form', async () => {
    const user = userEvent.setup();
    host.handle('get_concours', () => {
      throw 'Erreur base de données: no rows returned by a query that expected to return at least one row';
    });
    renderPage(<ConcoursNewPage />);
    await createFilled(user);
    await waitFor(() => expect(host.invoked('get_concours')).toHaveLength(1));
    expect(probe()).toHaveAttribute('data-page', 'dashboard');
    expect(probe()).toHaveAttribute('data-editing', 'null');
  });

  it('the rules text takes 700 characters at most, without line breaks', async () => {
    const user = userEvent.setup();
    renderPage(<ConcoursNewPage />);
    const area = screen.getByPlaceholderText(
      'Ajoutez ici des précisions qui seront intégrées au règlement du concours.',
    );
    expect(screen.getByText('0 / 700 caractères')).toBeVisible();
    await user.type(area, 'a{Enter}b');
    expect(area).toHaveValue('ab');
    await user.clear(area);
    await user.paste('x'.repeat(699));
    await user.type(area, 'yz');
    expect(area).toHaveValue(`${'x'.repeat(699)}y`);
    expect(screen.getByText('700 / 700 caractères')).toBeVisible();
  });
});
