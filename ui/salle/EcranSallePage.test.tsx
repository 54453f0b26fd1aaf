import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, host, monitor } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import type {
  ClassementEntry,
  Concours,
  Partie,
  PartieEtat,
  Participant,
  Table,
} from '../lib/records';
import { TitleBar } from '../shell/TitleBar';
import { EcranSallePage } from './EcranSallePage';
import { useHallStore } from './hallStore';

const CONCOURS: Concours = {
  id: 5,
  nom: 'Belote de Pâques',
  lieu: 'Salle des fêtes',
  date: '2025-04-12',
  nb_parties: 4,
  min_points_equipe: 0,
  donnes_par_partie: 12,
  points_par_tour: 162,
  total_points_table: 0,
  mode_participation: 'equipes',
  mode_tirage: 'aleatoire',
  reglement: null,
  inscriptions_bloquees: 1,
  created_at: null,
  updated_at: null,
};

const partie = (numero: number, etat: PartieEtat): Partie => ({
  id: 100 + numero,
  concours_id: 5,
  numero,
  etat,
  created_at: null,
  updated_at: null,
});
const PARTIES = [
  partie(1, 'active'),
  partie(2, 'pending'),
  partie(3, 'pending'),
  partie(4, 'pending'),
];
const participant = (id: number, numero: number): Participant => ({
  id,
  numero,
  nom: null,
  joueur1: 'A',
  joueur2: 'B',
  lot: null,
  concours_id: 5,
});
const table = (id: number, numero: number, a: string, b: string): Table => ({
  id,
  concours_id: 5,
  partie_id: 101,
  numero,
  equipe_a: a,
  equipe_b: b,
  score_a: null,
  score_b: null,
  etat: 'pending',
});
const entry = (rang: number, numero: number, lot: string | null = null): ClassementEntry => ({
  participant_id: numero + 10,
  numero,
  label: `Joueurs ${numero}`,
  total_points: 1000 - rang,
  rang,
  lot,
});

function serveTournament(overrides: Partial<Concours> = {}) {
  host.handle('get_concours', () => ({ ...CONCOURS, ...overrides }));
  host.handle('get_parties', () => PARTIES);
  host.handle('get_partie', ({ numeroPartie }) => partie(numeroPartie, 'active'));
  host.handle('get_participants', () => [
    participant(11, 1),
    participant(12, 2),
    participant(13, 3),
    participant(17, 7),
  ]);
  host.handle('get_tables', ({ partieId }) =>
    partieId === 101
      ? [
          table(1, 1, '[11]', '[12]'),
          table(2, 2, '[13,17]', '[99]'),
          table(3, 3, 'pas une liste', '{"a":1}'),
        ]
      : [],
  );
  host.handle('get_classement_partie', () => [entry(1, 3, 'Un jambon'), entry(2, 1), entry(3, 2)]);
}

const shownViews = () => host.emittedOf('salle:view');
const deliver = (event: string, payload: unknown) => act(async () => host.deliver(event, payload));
const tick = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

async function openHall(search = '?concoursId=5') {
  window.history.replaceState(null, '', `/${search}`);
  renderInFrame(<EcranSallePage titleBar={(bars) => <TitleBar variant="salle" {...bars} />} />);
}

beforeEach(() => {
  host.reset();
  host.label = 'ecran-salle';
  host.windows.add('ecran-salle');
  sessionStorage.clear();
  document.documentElement.style.removeProperty('--ui-scale');
  document.body.style.cursor = '';
  useHallStore.setState({ view: { type: 'welcome' }, parties: [] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('hall start', () => {
  it('waits for the tournament, then shows the welcome view and reports it', async () => {
    const concours = deferred<Concours>();
    const parties = deferred<Partie[]>();
    host.handle('get_concours', () => concours.promise);
    host.handle('get_parties', () => parties.promise);
    await openHall();

    expect(screen.getByText('Chargement du concours…')).toBeInTheDocument();
    expect(screen.getByText('Chargement des parties…')).toBeInTheDocument();
    expect(host.invoked('get_concours')[0].args).toEqual({ id: 5 });
    expect(host.invoked('get_parties')[0].args).toEqual({ concoursId: 5 });
    await act(async () => {});
    expect(shownViews()).toEqual([{ concoursId: 5, view: { type: 'welcome' } }]);

    await act(async () => concours.resolve(CONCOURS));
    expect(screen.getByText('Bienvenue')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Belote de Pâques' })).toBeInTheDocument();
    expect(screen.getByText('Salle des fêtes')).toBeInTheDocument();
    expect(screen.getByText('samedi 12 avril 2025')).toBeInTheDocument();
    expect(screen.getByText('Chargement des parties…')).toBeInTheDocument();

    await act(async () => parties.resolve(PARTIES));
    expect(screen.queryByText('Chargement des parties…')).toBeNull();
    expect(screen.getByRole('button', { name: 'Partie 1' })).toBeEnabled();
  });

  it.each([
    ['no lieu', { lieu: null }, ['samedi 12 avril 2025'], ['Salle des fêtes']],
    ['no date', { date: '' }, ['Salle des fêtes'], ['samedi 12 avril 2025']],
    ['a date that does not read as one', { date: '2025-02-30', lieu: null }, ['2025-02-30'], []],
  ])('welcome view with %s', async (_name, overrides, shown, absent) => {
    serveTournament(overrides);
    await openHall();
    await screen.findByText('Bienvenue');
    for (const t of shown) expect(screen.getByText(t)).toBeInTheDocument();
    for (const t of absent) expect(screen.queryByText(t)).toBeNull();
  });

  it.each([
    '',
    '?concoursId=0',
    '?concoursId=abc',
    '?concoursId=-3',
    '?concoursId=2.5',
    '?concoursId=',
  ])('the address %j carries no tournament: nothing is loaded nor reported', async (search) => {
    serveTournament();
    await openHall(search);
    await act(async () => {});
    expect(screen.getByText('Chargement du concours…')).toBeInTheDocument();
    expect(host.invoked()).toEqual([]);
    expect(shownViews()).toEqual([]);
  });

  it('a failed tournament read stays on the loading text and says so on the console', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    serveTournament();
    host.handle('get_concours', () => {
      throw 'NotFound: concours';
    });
    await openHall();
    await act(async () => {});
    expect(log).toHaveBeenCalledWith('Erreur chargement concours', 'NotFound: concours');
    expect(screen.getByText('Chargement du concours…')).toBeInTheDocument();
  });

  it('a failed rounds read leaves only the welcome page and a disabled results page', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    serveTournament();
    host.handle('get_parties', () => {
      throw 'Erreur base de données: locked';
    });
    await openHall();
    await screen.findByText('Bienvenue');
    await waitFor(() =>
      expect(log).toHaveBeenCalledWith(
        'Erreur lors du chargement des parties',
        'Erreur base de données: locked',
      ),
    );
    const bar = within(screen.getByRole('navigation', { name: 'Pages de l’écran salle' }));
    expect(
      bar.getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled]),
    ).toEqual([
      ['Accueil', false],
      ['Résultats', true],
    ]);
  });
});

describe('hall navigation', () => {
  it('obeys salle:navigate, even to pages its own list shows disabled, and reports each view', async () => {
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    // The welcome view's photograph: one image, the one loaded with the window's code.
    const photographs = () =>
      [...document.querySelectorAll('img')].filter((i) => i.src.includes('fond-ecran-salle'));
    const [photograph] = photographs();
    expect(photographs()).toHaveLength(1);

    await deliver('salle:navigate', { view: 'partie', numero: 1 });
    expect(await screen.findByText('Partie 1', { selector: 'span' })).toBeInTheDocument();
    expect(photographs()).toEqual([]);
    await deliver('salle:navigate', { view: 'resultats' });
    expect(await screen.findByText('Résultats', { selector: 'span' })).toBeInTheDocument();
    await deliver('salle:navigate', { view: 'welcome' });
    expect(await screen.findByText('Bienvenue')).toBeInTheDocument();
    expect(photographs()).toEqual([photograph]);
    await act(async () => {});
    expect(shownViews()).toEqual([
      { concoursId: 5, view: { type: 'welcome' } },
      { concoursId: 5, view: { type: 'partie', numero: 1 } },
      { concoursId: 5, view: { type: 'resultats' } },
      { concoursId: 5, view: { type: 'welcome' } },
    ]);
  });

  it.each([
    ['no payload', null],
    ['a text', 'resultats'],
    ['an unknown view', { view: 'classement' }],
    ['a round without its number', { view: 'partie' }],
    ['a round number as text', { view: 'partie', numero: '2' }],
    ['the view under another key', { type: 'resultats' }],
  ])('a navigation with %s is ignored', async (_name, payload) => {
    const log = vi.spyOn(console, 'error');
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:navigate', payload);
    await act(async () => {});
    expect(screen.getByText('Bienvenue')).toBeInTheDocument();
    expect(useHallStore.getState().view).toEqual({ type: 'welcome' });
    expect(log).not.toHaveBeenCalled();
  });

  it('the bottom bar lists the pages and changes the view on an enabled pill only', async () => {
    const user = userEvent.setup();
    serveTournament();
    await openHall();
    const bar = within(await screen.findByRole('navigation', { name: 'Pages de l’écran salle' }));
    await screen.findByRole('button', { name: 'Partie 1' });
    expect(
      bar.getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled]),
    ).toEqual([
      ['Accueil', false],
      ['Partie 1', false],
      ['Partie 2', true],
      ['Partie 3', true],
      ['Partie 4', true],
      ['Résultats', true],
    ]);
    expect(bar.getByRole('button', { name: 'Accueil' })).toHaveAttribute('aria-current', 'page');

    await user.click(bar.getByRole('button', { name: 'Partie 2' }));
    expect(useHallStore.getState().view).toEqual({ type: 'welcome' });
    await user.click(bar.getByRole('button', { name: 'Partie 1' }));
    expect(useHallStore.getState().view).toEqual({ type: 'partie', numero: 1 });
    expect(bar.getByRole('button', { name: 'Partie 1' })).toHaveAttribute('aria-current', 'page');
  });

  it('a draw made after the start does not enable its pill; the rounds are read once', async () => {
    serveTournament();
    await openHall();
    await screen.findByRole('button', { name: 'Partie 1' });
    host.handle('get_parties', () => PARTIES.map((p) => ({ ...p, etat: 'active' })));
    await deliver('salle:navigate', { view: 'partie', numero: 2 });
    await deliver('salle:navigate', { view: 'welcome' });
    expect(screen.getByRole('button', { name: 'Partie 2' })).toBeDisabled();
    expect(host.invoked('get_parties')).toHaveLength(1);
  });
});

describe('hall zoom', () => {
  const scale = () => document.documentElement.style.getPropertyValue('--ui-scale');

  it('follows salle:zoom and the bottom bar buttons, within its bounds', async () => {
    const user = userEvent.setup();
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:zoom', { action: 'out' });
    expect(scale()).toBe('0.9');
    await deliver('salle:zoom', { action: 'out' });
    expect(scale()).toBe('0.9');
    await user.click(screen.getByRole('button', { name: 'Zoomer' }));
    expect(scale()).toBe('1.1');
    await deliver('salle:zoom', { action: 'reset' });
    expect(scale()).toBe('1');
    await user.click(screen.getByRole('button', { name: 'Dézoomer' }));
    expect(scale()).toBe('0.9');
    for (const payload of [{ action: 'plus' }, null, { zoom: 'in' }])
      await deliver('salle:zoom', payload);
    expect(scale()).toBe('0.9');
  });
});

describe('round view', () => {
  it('shows each table with the participants’ numbers and nothing else', async () => {
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:navigate', { view: 'partie', numero: 1 });
    const cards = await screen.findAllByTestId('table-card');
    expect(cards.map((c) => c.textContent)).toEqual(['Table 112', 'Table 23 et 7?', 'Table 3??']);
    expect(screen.getByRole('heading', { name: 'Belote de Pâques' })).toBeInTheDocument();
    expect(host.invoked('get_partie')[0].args).toEqual({ concoursId: 5, numeroPartie: 1 });
    expect(host.invoked('get_tables')[0].args).toEqual({ partieId: 101 });
    expect(screen.queryByText(/Joueurs/)).toBeNull();
  });

  it('failed reads leave the header alone, or "?" for the numbers', async () => {
    serveTournament();
    host.handle('get_participants', () => {
      throw 'Erreur base de données: locked';
    });
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:navigate', { view: 'partie', numero: 1 });
    await screen.findAllByTestId('table-card');
    expect(screen.getAllByTestId('table-card')[0].textContent).toBe('Table 1??');

    host.handle('get_partie', () => {
      throw 'NotFound: partie';
    });
    await deliver('salle:navigate', { view: 'partie', numero: 3 });
    expect(await screen.findByText('Partie 3', { selector: 'span' })).toBeInTheDocument();
    await act(async () => {});
    expect(screen.queryAllByTestId('table-card')).toEqual([]);
  });

  it('tables that answer after the round changed are dropped', async () => {
    serveTournament();
    const late = deferred<Table[]>();
    host.handle('get_tables', ({ partieId }) =>
      partieId === 101 ? late.promise : [table(9, 9, '[12]', '[11]')],
    );
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:navigate', { view: 'partie', numero: 1 });
    await deliver('salle:navigate', { view: 'partie', numero: 2 });
    await screen.findByText('Table 9');
    await act(async () => late.resolve([table(1, 1, '[11]', '[12]')]));
    expect(screen.getAllByTestId('table-card').map((c) => c.textContent)).toEqual(['Table 921']);
  });
});

describe('results view', () => {
  const positions = () => host.emittedOf('salle:results:index');
  const shown = () => screen.getByText(/^Équipe /).textContent;

  async function openResults() {
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    vi.useFakeTimers();
    await deliver('salle:navigate', { view: 'resultats' });
    await tick();
  }

  it('shows one entry at a time, steps on commands and keys, and announces every position', async () => {
    await openResults();
    expect(host.invoked('get_classement_partie')[0].args).toEqual({
      concoursId: 5,
      partieNumero: 4,
    });
    expect(screen.getByText('#1')).toBeInTheDocument();
    expect(screen.getByText('999 pts')).toBeInTheDocument();
    expect(screen.getByText('Joueurs 3')).toBeInTheDocument();
    expect(shown()).toBe('Équipe 3');
    expect(screen.getByText('Lot : Un jambon')).toBeInTheDocument();

    await deliver('salle:results:control', { action: 'next' });
    expect(shown()).toBe('Équipe 1');
    expect(screen.queryByText(/^Lot : /)).toBeNull();
    await act(() => fireEvent.keyDown(window, { key: 'ArrowRight' }));
    await act(() => fireEvent.keyDown(window, { key: 'ArrowRight' }));
    expect(shown()).toBe('Équipe 2');
    await act(() => fireEvent.keyDown(window, { key: 'ArrowLeft' }));
    expect(shown()).toBe('Équipe 1');
    await deliver('salle:results:control', { action: 'goto', index: 9 });
    expect(shown()).toBe('Équipe 2');
    for (const bad of [
      { action: 'goto', index: '0' },
      { action: 'goto' },
      { action: 'last' },
      'next',
      null,
    ]) {
      await deliver('salle:results:control', bad);
    }
    expect(shown()).toBe('Équipe 2');
    await tick();
    expect(positions()).toEqual([
      { index: 0, total: 0 },
      { index: 0, total: 3 },
      { index: 1, total: 3 },
      { index: 2, total: 3 },
      { index: 1, total: 3 },
      { index: 2, total: 3 },
    ]);
    expect(sessionStorage.getItem('salle:results:index')).toBe('2');
  });

  it('asks again every 2000 ms while shown, and stops when it goes away', async () => {
    await openResults();
    expect(host.invoked('get_classement_partie')).toHaveLength(1);
    host.handle('get_classement_partie', () => [
      entry(1, 2),
      entry(2, 3),
      entry(3, 1),
      entry(4, 7),
    ]);
    await tick(1999);
    expect(host.invoked('get_classement_partie')).toHaveLength(1);
    await tick(1);
    expect(host.invoked('get_classement_partie')).toHaveLength(2);
    expect(shown()).toBe('Équipe 2');
    expect(positions().at(-1)).toEqual({ index: 0, total: 4 });

    // A refresh on its way when the view changes: its answer is dropped, no timer is left.
    const late = deferred<ClassementEntry[]>();
    host.handle('get_classement_partie', () => late.promise);
    await tick(2000);
    expect(host.invoked('get_classement_partie')).toHaveLength(3);
    await deliver('salle:navigate', { view: 'welcome' });
    await act(async () => late.resolve([entry(1, 9)]));
    expect(vi.getTimerCount()).toBe(0); // the bars' timer runs on the real clock here
    await tick(10000);
    expect(host.invoked('get_classement_partie')).toHaveLength(3);
    expect(screen.getByText('Bienvenue')).toBeInTheDocument();
  });

  it('a slow answer is not piled on, and a failed one keeps the entries', async () => {
    await openResults();
    const slow = deferred<ClassementEntry[]>();
    host.handle('get_classement_partie', () => slow.promise);
    await tick(2000);
    await tick(2000);
    await tick(2000);
    expect(host.invoked('get_classement_partie')).toHaveLength(2);
    await act(async () => slow.reject('Erreur base de données: locked'));
    expect(shown()).toBe('Équipe 3');
    host.handle('get_classement_partie', () => [entry(1, 7)]);
    await tick(2000);
    expect(shown()).toBe('Équipe 7');
  });

  it('keeps its position in the session across views, and shows the last entry of a shorter list', async () => {
    await openResults();
    await deliver('salle:results:control', { action: 'goto', index: 2 });
    await deliver('salle:navigate', { view: 'partie', numero: 1 });
    await tick();
    // The arrows do nothing outside the results.
    await act(() => fireEvent.keyDown(window, { key: 'ArrowLeft' }));
    host.handle('get_classement_partie', () => [entry(1, 3), entry(2, 1)]);
    await deliver('salle:navigate', { view: 'resultats' });
    await tick();
    expect(shown()).toBe('Équipe 1');
    expect(positions().at(-1)).toEqual({ index: 2, total: 2 });
    await deliver('salle:results:control', { action: 'prev' });
    expect(shown()).toBe('Équipe 1');
    await deliver('salle:results:control', { action: 'prev' });
    expect(shown()).toBe('Équipe 3');
  });

  it('with no entries says so', async () => {
    serveTournament();
    host.handle('get_classement_partie', () => []);
    await openHall();
    await screen.findByText('Bienvenue');
    await deliver('salle:navigate', { view: 'resultats' });
    expect(await screen.findByText('Aucun résultat')).toBeInTheDocument();
    await deliver('salle:results:control', { action: 'next' });
    await act(async () => {});
    expect(host.emittedOf('salle:results:index')).toEqual([{ index: 0, total: 0 }]);
  });
});

describe('hall window', () => {
  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['its close button', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
  ])('%s asks the window to close; the main window hears of it first', async (_name, closeIt) => {
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    await act(async () => closeIt());
    await act(async () => {});
    expect(host.emittedOf('salle:closed')).toEqual([null]);
    const ops = host.windowOps.filter((o) => o.label === 'ecran-salle').map((o) => o.op);
    expect(ops).toEqual(['close', 'destroy']);
    expect(host.windows.has('ecran-salle')).toBe(false);
  });

  it('Escape while the screen picker is open closes the picker only, wherever the focus is', async () => {
    const user = userEvent.setup();
    host.monitors = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)];
    host.primary = monitor(0, 0, 1920, 1080);
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    const picker = screen.getByRole('button', { name: /Écran de projection/ });
    for (const focus of [() => screen.getAllByRole('menuitem')[0].focus(), () => picker.focus()]) {
      await user.click(picker);
      await screen.findAllByRole('menuitem');
      act(focus);
      await user.keyboard('{Escape}');
      await waitFor(() => expect(screen.queryByRole('menuitem')).toBeNull());
      expect(host.windowOps.filter((o) => o.label === 'ecran-salle').map((o) => o.op)).toEqual([]);
      expect(host.emittedOf('salle:closed')).toEqual([]);
    }
    // Closed, the picker leaves Escape to the hall.
    await user.keyboard('{Escape}');
    await waitFor(() => expect(host.emittedOf('salle:closed')).toEqual([null]));
  });

  it('a press elsewhere closes the open screen picker, and only it', async () => {
    const user = userEvent.setup();
    serveTournament();
    await openHall();
    await screen.findByText('Bienvenue');
    await user.click(screen.getByRole('button', { name: /Écran de projection/ }));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await user.click(screen.getByText('Bienvenue'));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(host.windowOps.filter((o) => o.label === 'ecran-salle')).toEqual([]);
  });

  it('hides the bars and the pointer after 5000 ms without a movement, and at once when the mouse leaves', async () => {
    vi.useFakeTimers();
    serveTournament();
    await openHall();
    await tick();
    const top = screen.getByTestId('hall-top-bar');
    const barsShown = () => screen.queryByRole('button', { name: 'Zoomer' }) !== null;
    expect(barsShown()).toBe(true);
    expect(screen.getByRole('button', { name: /Écran de projection/ })).toBeInTheDocument();
    expect(top.className).toContain('translate-y-0');
    expect(document.body.style.cursor).toBe('default');

    await tick(4999);
    expect(barsShown()).toBe(true);
    await act(() => fireEvent.mouseMove(window, { screenX: 100, screenY: 80 }));
    await tick(4999);
    expect(barsShown()).toBe(true);
    await tick(1);
    expect(barsShown()).toBe(false);
    expect(top.className).toContain('-translate-y-full');
    expect(screen.queryByRole('button', { name: /Écran de projection/ })).toBeNull();
    expect(document.body.style.cursor).toBe('none');

    // A movement where the pointer already was is the window's, not the mouse's.
    await act(() => fireEvent.mouseMove(window, { screenX: 100, screenY: 80 }));
    expect(barsShown()).toBe(false);
    await act(() => fireEvent.mouseMove(window, { screenX: 101, screenY: 80 }));
    expect(barsShown()).toBe(true);
    expect(document.body.style.cursor).toBe('default');
    await act(() => fireEvent.mouseLeave(document.documentElement));
    expect(barsShown()).toBe(false);
    expect(document.body.style.cursor).toBe('none');
    expect(vi.getTimerCount()).toBe(0);
  });
});
