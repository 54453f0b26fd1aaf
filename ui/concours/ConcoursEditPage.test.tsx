import { beforeEach, describe, expect, it } from 'vitest';
import { screen, within } from '@testing-library/react';
import { deferred, host } from '../test/fakeTransport';
import type { Concours } from '../lib/records';
import ConcoursEditPage from './ConcoursEditPage';
import {
  concours,
  participantsFrom,
  player,
  probe,
  renderPage,
  shown,
  team,
} from '../test/pageTest';

const form = () => document.getElementById('concours-form') as HTMLFormElement;

describe('edit page', () => {
  beforeEach(() => {
    host.reset();
    participantsFrom([team(1)]);
  });

  it('shows "Chargement..." until read, then the summary of the stored values and the titles', async () => {
    const answer = deferred<Concours>();
    host.handle('get_concours', () => answer.promise);
    participantsFrom([player(1)]);
    renderPage(<ConcoursEditPage concoursId={3} />);
    expect(screen.getByText('Chargement...')).toBeVisible();
    answer.resolve(
      concours({
        id: 3,
        nom: 'Printemps',
        lieu: 'Mairie',
        nb_parties: 5,
        donnes_par_partie: 6,
        total_points_table: 972,
        min_points_equipe: 0,
        mode_participation: 'individuel',
        mode_tirage: 'aleatoire',
        reglement: 'Pas de tricherie',
      }),
    );
    await screen.findByText('Printemps');
    expect(host.invoked('get_concours').map((c) => c.args)).toEqual([{ id: 3 }]);
    const f = within(form());
    expect(f.getByText('Lieu : Mairie')).toBeVisible();
    expect(f.getByText('Date : samedi 14 juin 2025')).toBeVisible();
    expect(f.getByText(/5 parties de 6 donnes : 972 points/).textContent).toBe(
      '5 parties de 6 donnes : 972 points 0 points minimum par équipe',
    );
    expect(f.getByText('Individuel — Chaque joueur s’inscrit seul.')).toBeVisible();
    expect(
      f.getByText(
        'Aléatoire — Les joueurs sont mélangés de manière totalement aléatoire à chaque partie.',
      ),
    ).toBeVisible();
    expect(f.getByText('Pas de tricherie')).toBeVisible();
    // Nothing to type and nothing to submit.
    expect(form().querySelectorAll('input, textarea, button[type="submit"]')).toHaveLength(0);
    expect(probe()).toHaveAttribute('data-title', 'Printemps');
    expect(probe()).toHaveAttribute('data-concours-title', 'Printemps');
    // The participants panel of that tournament sits beside the form.
    await screen.findByText('1. P1');
    expect(host.invoked('get_participants').map((c) => c.args)).toEqual([{ concoursId: 3 }]);
  });

  it('leaves out an empty place and says when there are no rules', async () => {
    host.handle('get_concours', () => concours({ lieu: '', reglement: '' }));
    renderPage(<ConcoursEditPage concoursId={1} />);
    await screen.findByText("Aucune information supplémentaire n'a été renseignée.");
    expect(within(form()).queryByText(/^Lieu :/)).toBeNull();
    expect(
      within(form()).getByText("Équipes — Les joueurs s'inscrivent par binômes."),
    ).toBeVisible();
  });

  it('shows names and places from the database as text', async () => {
    const nom = '<img src=x onerror="window.__ran = 1">';
    host.handle('get_concours', () =>
      concours({ nom, lieu: '<b>Salle</b>', reglement: '<script>window.__ran = 2</script>' }),
    );
    renderPage(<ConcoursEditPage concoursId={1} />);
    await shown(nom);
    expect(screen.getByText('Lieu : <b>Salle</b>')).toBeVisible();
    expect(screen.getByText('<script>window.__ran = 2</script>')).toBeVisible();
    expect(document.querySelector('img, b, script')).toBeNull();
  });

  it('a failed read shows "Erreur : concours introuvable."', async () => {
    host.handle('get_concours', () => {
      throw 'Erreur base de données: no rows returned by a query that expected to return at least one row';
    });
    renderPage(<ConcoursEditPage concoursId={99} />);
    await shown('Erreur : concours introuvable.');
    expect(host.invoked('get_participants')).toHaveLength(0);
  });
});
