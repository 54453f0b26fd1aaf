import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { toast, Toaster } from 'sonner';
import { deferred, host } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import type {
  ClassementEntry,
  Concours,
  Participant,
  Partie,
  PartieEtat,
  Table,
  TableEtat,
} from '../lib/records';
import { DialogHost } from '../kit/dialogs';
import { usePageTitle } from '../navigation/PageTitleContext';
import PartiesPage from './PartiesPage';
import { HINT_NOT_WHOLE, HINT_OUT_OF_RANGE, HINT_UNSAVED } from './scores';
import { stubResizeObserver, type Observer } from '../test/resizeObservers';

// A small core held by the fake host: what the commands answer, and what they changed.
interface Core {
  concours: Concours;
  parties: Partie[];
  tables: Record<number, Table[]>;
  participants: Participant[];
  classement: Record<number, ClassementEntry[]>;
  finalisable: boolean;
}
let core: Core;

const concours = (over: Partial<Concours> = {}): Concours => ({
  id: 1,
  nom: 'Concours de Pâques',
  lieu: null,
  date: '2025-04-20',
  nb_parties: 4,
  min_points_equipe: 500,
  donnes_par_partie: 12,
  points_par_tour: 162,
  total_points_table: 1944,
  mode_participation: 'equipes',
  mode_tirage: 'classement',
  reglement: null,
  inscriptions_bloquees: 1,
  created_at: null,
  updated_at: null,
  ...over,
});
const round = (numero: number, etat: PartieEtat): Partie => ({
  id: 100 + numero,
  concours_id: 1,
  numero,
  etat,
  created_at: null,
  updated_at: null,
});
const table = (
  id: number,
  numero: number,
  a: string,
  b: string,
  etat: TableEtat = 'pending',
  score_a: number | null = null,
  score_b: number | null = null,
): Table => ({
  id,
  concours_id: 1,
  partie_id: 101,
  numero,
  equipe_a: a,
  equipe_b: b,
  score_a,
  score_b,
  etat,
});
const team = (id: number, numero: number): Participant => ({
  id,
  numero,
  nom: null,
  joueur1: `J${numero}a`,
  joueur2: `J${numero}b`,
  lot: null,
  concours_id: 1,
});
const entry = (
  participant_id: number,
  rang: number,
  label: string,
  total_points: number,
  lot: string | null = null,
): ClassementEntry => ({
  participant_id,
  numero: participant_id - 10,
  label,
  total_points,
  rang,
  lot,
});

function install() {
  host.handle('get_concours', () => core.concours);
  host.handle('get_parties', () => core.parties.map((p) => ({ ...p })));
  host.handle('create_parties', ({ nbParties }) => {
    for (let n = 1; n <= nbParties; n++) core.parties.push(round(n, 'pending'));
    return null;
  });
  host.handle('get_tables', ({ partieId }) => (core.tables[partieId] ?? []).map((t) => ({ ...t })));
  host.handle('get_participants', () => core.participants);
  host.handle('get_classement_partie', ({ partieNumero }) => core.classement[partieNumero] ?? []);
  host.handle('can_finalize_partie', () => core.finalisable);
  host.handle('set_etat_partie', ({ partieId, nouvelEtat }) => {
    core.parties.find((p) => p.id === partieId)!.etat = nouvelEtat;
    return null;
  });
  host.handle('update_table_score', () => null);
  host.handle('update_participant_lot', () => null);
}

function Titles() {
  const { title, concoursTitle } = usePageTitle();
  return <output data-testid="titles">{`${concoursTitle} | ${title}`}</output>;
}

function show({ strict = false } = {}) {
  const ui = (
    <>
      <Titles />
      <PartiesPage concoursId={1} />
      <DialogHost />
      <Toaster />
    </>
  );
  return renderInFrame(strict ? <StrictMode>{ui}</StrictMode> : ui);
}

const pill = (name: string) => screen.getByRole('button', { name });
const card = (numero: number) => screen.getByRole('region', { name: `Table ${numero}` });
const titles = () => screen.getByTestId('titles').textContent;
const lastArgs = (cmd: string) => host.invoked(cmd).at(-1)?.args;

/** Makes a command fail with this text; gives the console's error output, silenced. */
function failing(cmd: string, text: string) {
  host.handle(cmd, () => {
    throw text;
  });
  return vi.spyOn(console, 'error').mockImplementation(() => {});
}

beforeEach(() => {
  toast.dismiss(); // the notifications' store outlives each test
  host.reset();
  core = {
    concours: concours(),
    parties: [],
    tables: {},
    participants: [],
    classement: {},
    finalisable: false,
  };
  install();
});

describe('arriving on the rounds page', () => {
  it('a first visit creates the rounds once, even mounted twice, and opens round 1 on its draw', async () => {
    show({ strict: true });
    expect(screen.getByText('Chargement des parties...')).toBeInTheDocument();
    await screen.findByText('Le tirage n’a pas encore été effectué pour cette partie.');
    expect(host.invoked('create_parties').map((c) => c.args)).toEqual([
      { concoursId: 1, nbParties: 4 },
    ]);
    expect(core.parties).toHaveLength(4);
    expect(pill('Partie 1')).toHaveAttribute('aria-pressed', 'true');
    expect(pill('Partie 1')).toBeEnabled();
    for (const name of ['Partie 2', 'Partie 3', 'Partie 4', 'Résultats'])
      expect(pill(name)).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Effectuer le tirage' })).toBeEnabled();
    await waitFor(() => expect(titles()).toBe('Concours de Pâques | Partie 1'));
  });

  it.each([
    {
      case: 'rounds 1 and 2 finished, 3 in play',
      etats: ['finished', 'finished', 'active', 'pending'],
      selected: 'Partie 3',
      disabled: ['Partie 4', 'Résultats'],
      title: 'Partie 3',
    },
    {
      case: 'every round finished',
      etats: ['finished', 'finished', 'finished', 'finished'],
      selected: 'Résultats',
      disabled: [],
      title: 'Résultats',
    },
    {
      case: 'round 2 to draw',
      etats: ['finished', 'pending', 'pending', 'pending'],
      selected: 'Partie 2',
      disabled: ['Partie 3', 'Partie 4', 'Résultats'],
      title: 'Partie 2',
    },
  ])('$case: $selected is selected', async ({ etats, selected, disabled, title }) => {
    core.parties = etats.map((e, i) => round(i + 1, e as PartieEtat));
    show();
    await waitFor(() => expect(pill(selected)).toHaveAttribute('aria-pressed', 'true'));
    for (const name of disabled) expect(pill(name)).toBeDisabled();
    await waitFor(() => expect(titles()).toBe(`Concours de Pâques | ${title}`));
    expect(host.invoked('create_parties')).toHaveLength(0);
  });

  it('every round finished: the final results ask for the ranking up to the largest round', async () => {
    core.parties = [round(2, 'finished'), round(1, 'finished'), round(3, 'finished')];
    show();
    await screen.findByText('Résultats du concours');
    expect(host.invoked('get_classement_partie').map((c) => c.args)).toEqual([
      { concoursId: 1, partieNumero: 3 },
    ]);
    // the pills come in number order
    expect(
      within(screen.getByRole('toolbar'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Partie 1', 'Partie 2', 'Partie 3', 'Résultats']);
  });

  it('a tournament of no round arrives on the results although their pill is disabled', async () => {
    core.concours = concours({ nb_parties: 0 });
    show();
    await screen.findByText('Aucun participant ne correspond à la recherche.');
    expect(pill('Résultats')).toHaveAttribute('aria-pressed', 'true');
    expect(pill('Résultats')).toBeDisabled();
    expect(lastArgs('get_classement_partie')).toEqual({ concoursId: 1, partieNumero: 0 });
  });

  it('a tournament that cannot be read stays on the loading text, with the reason on the console', async () => {
    const error = failing(
      'get_concours',
      'Erreur base de données: no rows returned by a query that expected to return at least one row',
    );
    show();
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        'Erreur chargement concours',
        expect.stringContaining('no rows'),
      ),
    );
    expect(screen.getByText('Chargement des parties...')).toBeInTheDocument();
    expect(host.invoked('get_parties')).toHaveLength(0);
  });

  it('rounds that cannot be read leave the disabled results pill alone', async () => {
    const error = failing('get_parties', 'Erreur base de données: disk I/O error');
    show();
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        'Erreur lors du chargement des parties :',
        'Erreur base de données: disk I/O error',
      ),
    );
    expect(
      within(screen.getByRole('toolbar'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Résultats']);
    expect(pill('Résultats')).toBeDisabled();
  });
});

describe('rounds created once across windows', () => {
  const locks = (navigator as { locks?: unknown }).locks;
  afterEach(() => Object.defineProperty(navigator, 'locks', { configurable: true, value: locks }));

  it('reads the rounds again inside the named lock and creates nothing when another window did', async () => {
    const names: string[] = [];
    Object.defineProperty(navigator, 'locks', {
      configurable: true,
      value: {
        request: async (name: string, task: () => Promise<void>) => {
          names.push(name);
          // another window created the rounds while this one waited for the lock
          core.parties = [1, 2, 3, 4].map((n) => round(n, 'pending'));
          return task();
        },
      },
    });
    show();
    await screen.findByText('Le tirage n’a pas encore été effectué pour cette partie.');
    expect(names).toEqual(['create_parties:1']);
    expect(host.invoked('create_parties')).toHaveLength(0);
    expect(core.parties).toHaveLength(4);
  });

  it('two pages of one tournament at once share one creation', async () => {
    const listed = deferred<Partie[]>();
    host.handle('get_parties', () => (core.parties.length ? core.parties : listed.promise));
    renderInFrame(
      <>
        <PartiesPage concoursId={1} />
        <PartiesPage concoursId={1} />
      </>,
    );
    await waitFor(() => expect(host.invoked('get_parties')).toHaveLength(2));
    await act(async () => listed.resolve([]));
    await waitFor(() =>
      expect(screen.getAllByRole('button', { name: 'Effectuer le tirage' })).toHaveLength(2),
    );
    expect(host.invoked('create_parties')).toHaveLength(1);
  });
});

describe('the draw', () => {
  beforeEach(() => {
    core.parties = [round(1, 'pending'), round(2, 'pending')];
  });

  it('draws the round shown, says so and shows its tables', async () => {
    host.handle('effectuer_tirage', ({ partieId }) => {
      core.parties[0].etat = 'active';
      core.tables[partieId] = [table(1, 1, '[11]', '[12]')];
      return null;
    });
    core.participants = [team(11, 1), team(12, 2)];
    show();
    await userEvent.click(await screen.findByRole('button', { name: 'Effectuer le tirage' }));
    await screen.findByText('Tirage effectué !');
    expect(host.invoked('effectuer_tirage').map((c) => c.args)).toEqual([{ partieId: 101 }]);
    expect(await within(card(1)).findByLabelText('Équipe 1 :')).toBeInTheDocument();
    expect(pill('Partie 1')).toHaveAttribute('aria-pressed', 'true');
  });

  it('a failed draw says so and reads nothing again', async () => {
    host.handle('effectuer_tirage', () => {
      throw 'Le tirage a déjà été effectué pour cette partie';
    });
    show();
    await userEvent.click(await screen.findByRole('button', { name: 'Effectuer le tirage' }));
    await screen.findByText('Erreur lors du tirage.');
    expect(host.invoked('get_parties')).toHaveLength(1);
  });

  it('a double click draws once', async () => {
    const answer = deferred<null>();
    host.handle('effectuer_tirage', () => answer.promise);
    show();
    const button = await screen.findByRole('button', { name: 'Effectuer le tirage' });
    await userEvent.dblClick(button);
    expect(button).toBeEnabled(); // the button stays enabled while the draw runs
    await act(async () => answer.resolve(null));
    expect(host.invoked('effectuer_tirage')).toHaveLength(1);
  });
});

describe('score cards', () => {
  beforeEach(() => {
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.participants = [team(11, 7), team(12, 8), team(13, 9), team(14, 10)];
  });

  it('show each state in its colours and message, with the side numbers', async () => {
    core.tables[101] = [
      table(1, 1, '[11]', '[12]', 'pending'),
      table(2, 2, '[13]', '[14]', 'waiting', 1000, null),
      table(3, 3, '[11]', '[13]', 'error_minimum', 450, 1494),
      table(4, 4, '[12]', '[14]', 'error_sum', 1000, 900),
      table(5, 5, '[99]', 'oops', 'finished', 1000, 944),
    ];
    show();
    const cases: Array<[number, string, string]> = [
      [1, 'bg-gray-100', 'Aucun score renseigné.'],
      [2, 'bg-yellow-100', 'Score incomplet.'],
      [3, 'bg-red-100', 'Score insuffisant (min. 500).'],
      [4, 'bg-red-100', 'Total incorrect (1900 au lieu de 1944).'],
      [5, 'bg-green-200', 'Scores validés.'],
    ];
    await screen.findByRole('region', { name: 'Table 5' });
    for (const [n, colour, message] of cases) {
      expect(card(n)).toHaveClass(colour);
      expect(within(card(n)).getByText('Note :').parentElement).toHaveTextContent(
        `Note : ${message}`,
      );
    }
    await waitFor(() => expect(within(card(1)).getByLabelText('Équipe 7 :')).toHaveValue(null));
    expect(within(card(2)).getByLabelText('Équipe 9 :')).toHaveValue(1000);
    expect(within(card(2)).getByLabelText('Équipe 10 :')).toHaveValue(null);
    expect(within(card(5)).getAllByLabelText('Équipe ? :')).toHaveLength(2);
  });

  // Drawn with "?" first, a round of many tables would be drawn twice on every visit.
  it('the cards wait for the side numbers when the tables answer first', async () => {
    core.tables[101] = [table(1, 1, '[11]', '[12]')];
    const numbers = deferred<Participant[]>();
    host.handle('get_participants', () => numbers.promise);
    show();
    await waitFor(() => expect(host.invoked('get_tables')).toHaveLength(1));
    await act(async () => {}); // the tables' answer is in
    expect(screen.queryByRole('region', { name: 'Table 1' })).toBeNull();
    await act(async () => numbers.resolve([team(11, 7), team(12, 8)]));
    expect(within(card(1)).getByLabelText('Équipe 7 :')).toBeInTheDocument();
    expect(within(card(1)).getByLabelText('Équipe 8 :')).toBeInTheDocument();
  });

  it.each([
    { cmd: 'get_tables', text: 'Erreur lors du chargement des tables :', cards: 0 },
    { cmd: 'get_participants', text: 'Erreur lors du chargement des participants :', cards: 1 },
  ])(
    'a failed $cmd goes to the console and the panel keeps what it had',
    async ({ cmd, text, cards }) => {
      core.tables[101] = [table(1, 1, '[11]', '[12]')];
      const error = failing(cmd, 'Erreur base de données: disk I/O error');
      show();
      await waitFor(() =>
        expect(error).toHaveBeenCalledWith(text, 'Erreur base de données: disk I/O error'),
      );
      await screen.findByText('Saisie des scores');
      expect(screen.queryAllByRole('region', { name: /^Table/ })).toHaveLength(cards);
      // Without the participants the sides have no numbers yet.
      if (cards) expect(within(card(1)).getAllByLabelText('Équipe ? :')).toHaveLength(2);
    },
  );

  it('individual sides read as two numbers, and the participant filter says "participant"', async () => {
    core.concours = concours({ mode_participation: 'individuel' });
    core.participants = [11, 12, 13, 14].map((id, i) => ({
      ...team(id, [3, 12, 5, 6][i]),
      nom: `P${id}`,
      joueur1: null,
      joueur2: null,
    }));
    core.tables[101] = [table(1, 1, '[11,12]', '[13,14]')];
    show();
    expect(
      await within(await screen.findByRole('region', { name: 'Table 1' })).findByLabelText(
        'Participants 3 et 12 :',
      ),
    ).toBeInTheDocument();
    expect(within(card(1)).getByLabelText('Participants 5 et 6 :')).toBeInTheDocument();
    expect(screen.getByLabelText('N° participant')).toBeInTheDocument();
  });

  it('the filters find a table and a team', async () => {
    core.tables[101] = [table(1, 1, '[11]', '[12]'), table(2, 2, '[13]', '[14]')];
    show();
    await screen.findByRole('region', { name: 'Table 2' });
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('N° table'), '2');
    expect(screen.queryByRole('region', { name: 'Table 1' })).toBeNull();
    expect(card(2)).toBeInTheDocument();
    await user.clear(screen.getByLabelText('N° table'));
    await user.type(screen.getByLabelText('N° équipe'), '8');
    expect(card(1)).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Table 2' })).toBeNull();
    await user.type(screen.getByLabelText('N° table'), '2');
    expect(screen.queryAllByRole('region', { name: /^Table/ })).toHaveLength(0);
  });

  it('a finished round shows its scores read-only and cannot be validated', async () => {
    core.parties = [round(1, 'finished'), round(2, 'active')];
    core.tables[101] = [table(1, 1, '[11]', '[12]', 'finished', 1000, 944)];
    core.finalisable = true;
    show();
    await waitFor(() => expect(pill('Partie 2')).toHaveAttribute('aria-pressed', 'true'));
    await userEvent.click(pill('Partie 1'));
    const field = await within(
      await screen.findByRole('region', { name: 'Table 1' }),
    ).findByLabelText('Équipe 7 :');
    expect(field).toBeDisabled();
    await waitFor(() => expect(titles()).toBe('Concours de Pâques | Partie 1'));
    await waitFor(() =>
      expect(host.invoked('can_finalize_partie').at(-1)?.args).toEqual({ partieId: 101 }),
    );
    expect(screen.getByRole('button', { name: 'Valider les scores' })).toBeDisabled();
  });
});

describe('typing scores', () => {
  beforeEach(() => {
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.participants = [team(11, 7), team(12, 8)];
    core.tables[101] = [table(1, 1, '[11]', '[12]', 'waiting', null, 944)];
  });

  async function fieldOf(label: string) {
    show();
    return within(await screen.findByRole('region', { name: 'Table 1' })).findByLabelText(label);
  }

  it('each change is saved with the other side as stored, then tables, ranking and check are read again', async () => {
    const field = await fieldOf('Équipe 7 :');
    await waitFor(() => expect(host.invoked('get_classement_partie')).toHaveLength(1));
    const checks = host.invoked('can_finalize_partie').length;
    await userEvent.type(field, '1000');
    await waitFor(() =>
      expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: 1000, scoreB: 944 }),
    );
    await waitFor(() => expect(host.invoked('get_classement_partie').length).toBeGreaterThan(1));
    expect(host.invoked('get_tables').length).toBeGreaterThan(1);
    expect(host.invoked('can_finalize_partie').length).toBeGreaterThan(checks);
    expect(field).toHaveValue(1000);
  });

  it.each([
    { typed: '0', sent: null },
    { typed: '-15', sent: -15 },
  ])('typing $typed sends $sent', async ({ typed, sent }) => {
    const field = await fieldOf('Équipe 8 :');
    await userEvent.clear(field);
    await userEvent.type(field, typed);
    await waitFor(() =>
      expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: null, scoreB: sent }),
    );
  });

  it('emptying a field sends null for its side', async () => {
    const field = await fieldOf('Équipe 8 :');
    await userEvent.clear(field);
    await waitFor(() =>
      expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: null, scoreB: null }),
    );
  });

  it.each([
    { typed: '12.5', hint: HINT_NOT_WHOLE },
    { typed: '9007199254740993', hint: HINT_OUT_OF_RANGE },
  ])(
    '"$typed" reads 0: its side is sent as null, the hint stays until the field is mended',
    async ({ typed, hint }) => {
      const field = await fieldOf('Équipe 7 :');
      const user = userEvent.setup();
      await user.type(field, typed);
      expect(within(card(1)).getByRole('alert')).toHaveTextContent(hint);
      expect(field).toHaveAttribute('aria-invalid', 'true');
      // the whole number typed on the way ("12") does not stay stored
      await waitFor(() =>
        expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: null, scoreB: 944 }),
      );
      await user.tab();
      expect(within(card(1)).getByRole('alert')).toHaveTextContent(hint);
      expect(field).toHaveValue(Number(typed));

      await user.clear(field);
      await user.type(field, '1000');
      await waitFor(() =>
        expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: 1000, scoreB: 944 }),
      );
      expect(within(card(1)).queryByRole('alert')).toBeNull();
      expect(field).toHaveAttribute('aria-invalid', 'false');
    },
  );

  it('a score the core could not store says so until the field is stored, and the card shows what the core holds', async () => {
    const error = failing('update_table_score', 'Erreur base de données: database is locked');
    const field = await fieldOf('Équipe 7 :');
    const other = within(card(1)).getByLabelText('Équipe 8 :');
    const reads = host.invoked('get_tables').length;
    // another window stored 1000 and 1000 meanwhile
    core.tables[101] = [table(1, 1, '[11]', '[12]', 'error_sum', 1000, 1000)];
    await userEvent.type(field, '5');
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        'Erreur sauvegarde score :',
        'Erreur base de données: database is locked',
      ),
    );
    await waitFor(() => expect(within(card(1)).getByRole('alert')).toHaveTextContent(HINT_UNSAVED));
    expect(host.invoked('get_tables').length).toBeGreaterThan(reads);
    await waitFor(() => expect(card(1)).toHaveAttribute('data-etat', 'error_sum'));
    expect(within(card(1)).getByText('Note :').parentElement).toHaveTextContent(
      'Total incorrect (2000 au lieu de 1944).',
    );
    expect(other).toHaveValue(1000);
    await userEvent.tab();
    // what was typed stays beside its hint, not the score the core holds
    expect(field).toHaveValue(5);
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(within(card(1)).getByRole('alert')).toHaveTextContent(HINT_UNSAVED);

    // the other side stored leaves this one unsaved
    host.handle('update_table_score', ({ scoreA, scoreB }) => {
      core.tables[101] = [table(1, 1, '[11]', '[12]', 'error_sum', scoreA, scoreB)];
      return null;
    });
    await userEvent.clear(other);
    await userEvent.type(other, '944');
    await waitFor(() =>
      expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: 1000, scoreB: 944 }),
    );
    await waitFor(() => expect(card(1)).toHaveAttribute('data-etat', 'error_sum'));
    expect(within(card(1)).getAllByRole('alert')).toHaveLength(1);
    expect(field).toHaveValue(5);

    await userEvent.type(field, '0');
    await waitFor(() =>
      expect(lastArgs('update_table_score')).toEqual({ id: 1, scoreA: 50, scoreB: 944 }),
    );
    await waitFor(() => expect(within(card(1)).queryByRole('alert')).toBeNull());
    expect(field).toHaveAttribute('aria-invalid', 'false');
  });

  it('a text the field cannot read keeps its own hint when its save fails too', async () => {
    failing('update_table_score', 'Erreur base de données: database is locked');
    const field = await fieldOf('Équipe 7 :');
    await userEvent.type(field, '12.5');
    await waitFor(() => expect(host.invoked('get_tables').length).toBeGreaterThan(1));
    expect(within(card(1)).getByRole('alert')).toHaveTextContent(HINT_NOT_WHOLE);
  });
});

describe('the card of the focused field in sight', () => {
  // The cards' size watchers, so that a test can make a card grow; and what was scrolled
  // into view, by card.
  let watchers: Observer[];
  let revealed: string[];
  // The page area: the document's body, 600 px high; a card grows down to `bottom`.
  const grow = (numero: number, height: number, bottom = 700) => {
    const el = card(numero);
    vi.spyOn(el, 'getBoundingClientRect').mockReturnValue({
      height,
      bottom,
      top: bottom - height,
    } as DOMRect);
    const entries = (w: Observer) =>
      [...w.watched].map((target) => ({ target, contentRect: { height: 0 } }));
    act(() => {
      for (const w of watchers)
        if (w.watched.has(el))
          w.callback(entries(w) as unknown as ResizeObserverEntry[], {} as ResizeObserver);
    });
  };

  beforeEach(() => {
    revealed = [];
    document.body.style.overflowY = 'auto';
    vi.spyOn(document.body, 'getBoundingClientRect').mockReturnValue({
      top: 0,
      bottom: 600,
    } as DOMRect);
    watchers = stubResizeObserver();
    vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (
      this: Element,
      options?: boolean | ScrollIntoViewOptions,
    ) {
      const block = typeof options === 'object' ? options.block : String(options);
      revealed.push(`${this.getAttribute('aria-label') ?? this.tagName} ${block}`);
    });
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.participants = [team(11, 1), team(12, 2), team(13, 3), team(14, 4)];
    core.tables[101] = [table(1, 1, '[11]', '[12]'), table(2, 2, '[13]', '[14]')];
  });
  afterEach(() => {
    document.body.style.removeProperty('overflow-y');
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('Tab, Shift+Tab and a click bring the whole card in sight, not the field alone', async () => {
    show();
    const user = userEvent.setup();
    await user.click(
      await within(await screen.findByRole('region', { name: 'Table 1' })).findByLabelText(
        'Équipe 1 :',
      ),
    );
    await user.tab();
    await user.tab();
    await user.tab({ shift: true });
    expect(revealed).toEqual([
      'Table 1 nearest',
      'Table 1 nearest',
      'Table 2 nearest',
      'Table 1 nearest',
    ]);
  });

  it('the focused card is kept in sight as it grows; a card left, or the cards left for the filters, is not', async () => {
    show();
    const user = userEvent.setup();
    await user.click(
      await within(await screen.findByRole('region', { name: 'Table 1' })).findByLabelText(
        'Équipe 1 :',
      ),
    );
    grow(1, 150);
    expect(revealed).toEqual(['Table 1 nearest', 'Table 1 nearest']);
    grow(1, 150); // the same size reported again: nothing to do
    expect(revealed).toHaveLength(2);
    // Grown, and still whole in the page area: the field typed in stays put.
    grow(1, 170, 590);
    expect(revealed).toHaveLength(2);

    await user.click(within(card(2)).getByLabelText('Équipe 4 :'));
    revealed = [];
    grow(1, 200);
    grow(2, 180);
    expect(revealed).toEqual(['Table 2 nearest']);

    await user.click(screen.getByLabelText('N° table'));
    revealed = [];
    grow(2, 240);
    expect(revealed).toEqual([]);
  });
});

describe('saves and readings that overlap', () => {
  beforeEach(() => {
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.participants = [team(11, 1), team(12, 2), team(13, 3), team(14, 4)];
    core.tables[101] = [table(1, 1, '[11]', '[12]'), table(2, 2, '[13]', '[14]')];
  });

  it('a reading that answers late never puts older scores back', async () => {
    show();
    const a1 = await within(await screen.findByRole('region', { name: 'Table 1' })).findByLabelText(
      'Équipe 1 :',
    );
    const a2 = within(card(2)).getByLabelText('Équipe 3 :');
    const reads: Array<{ answer: ReturnType<typeof deferred<Table[]>> }> = [];
    host.handle('get_tables', () => {
      const answer = deferred<Table[]>();
      reads.push({ answer });
      return answer.promise;
    });
    const user = userEvent.setup();
    await user.type(a1, '1000');
    await user.type(a2, '800');
    await user.click(document.body);
    await waitFor(() => expect(reads).toHaveLength(2));
    // the second reading (both scores saved) answers first, the first one (table 2 without its score) last
    const later = [
      table(1, 1, '[11]', '[12]', 'waiting', 1000),
      table(2, 2, '[13]', '[14]', 'waiting', 800),
    ];
    const older = [table(1, 1, '[11]', '[12]', 'waiting', 1000), table(2, 2, '[13]', '[14]')];
    await act(async () => reads[1].answer.resolve(later));
    await act(async () => reads[0].answer.resolve(older));
    expect(a1).toHaveValue(1000);
    expect(a2).toHaveValue(800);
    expect(card(2)).toHaveAttribute('data-etat', 'waiting');
  });

  it('the value stored is the last one typed, however the answers come', async () => {
    show();
    const field = await within(
      await screen.findByRole('region', { name: 'Table 1' }),
    ).findByLabelText('Équipe 1 :');
    const saves: Array<{
      args: { scoreA: number | null };
      answer: ReturnType<typeof deferred<null>>;
    }> = [];
    host.handle('update_table_score', (args) => {
      const answer = deferred<null>();
      saves.push({ args, answer });
      return answer.promise;
    });
    const user = userEvent.setup();
    await user.type(field, '19');
    expect(saves.map((s) => s.args.scoreA)).toEqual([1]);
    await user.type(field, '44');
    await act(async () => saves[0].answer.resolve(null));
    expect(saves.map((s) => s.args.scoreA)).toEqual([1, 1944]);
    await act(async () => saves[1].answer.resolve(null));
    expect(field).toHaveValue(1944);
  });

  it('a reading never changes a field while it is typed in', async () => {
    show();
    const field = await within(
      await screen.findByRole('region', { name: 'Table 1' }),
    ).findByLabelText('Équipe 1 :');
    const user = userEvent.setup();
    // another window stores 700 in the meantime: the reading after our save brings it
    host.handle('get_tables', () => [
      table(1, 1, '[11]', '[12]', 'waiting', 700),
      table(2, 2, '[13]', '[14]'),
    ]);
    await user.type(field, '1000');
    await waitFor(() => expect(card(1)).toHaveAttribute('data-etat', 'waiting'));
    expect(field).toHaveValue(1000);
    await user.tab();
    await waitFor(() => expect(field).toHaveValue(700));
  });
});

describe('validating a round', () => {
  beforeEach(() => {
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.tables[101] = [table(1, 1, '[11]', '[12]', 'finished', 1000, 944)];
  });

  it('stays disabled while a table is not finished', async () => {
    show();
    await screen.findByRole('region', { name: 'Table 1' });
    await waitFor(() => expect(host.invoked('can_finalize_partie')).not.toHaveLength(0));
    expect(screen.getByRole('button', { name: 'Valider les scores' })).toBeDisabled();
  });

  it('asks first, then closes the round and moves on to the next one', async () => {
    core.finalisable = true;
    show();
    const button = await screen.findByRole('button', { name: 'Valider les scores' });
    await waitFor(() => expect(button).toBeEnabled());
    await userEvent.click(button);
    expect(await screen.findByText('Valider définitivement la partie ?')).toBeInTheDocument();
    expect(
      screen.getByText('Les scores ne pourront plus être modifiés après validation.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Oui, valider' })).toHaveStyle({
      backgroundColor: 'var(--color-primary)',
    });
    await userEvent.click(screen.getByRole('button', { name: 'Oui, valider' }));
    await screen.findByText('Partie terminée !');
    expect(host.invoked('set_etat_partie').map((c) => c.args)).toEqual([
      { partieId: 101, nouvelEtat: 'finished' },
    ]);
    await waitFor(() => expect(pill('Partie 2')).toHaveAttribute('aria-pressed', 'true'));
    await screen.findByText('Le tirage n’a pas encore été effectué pour cette partie.');
  });

  it('cancelling changes nothing', async () => {
    core.finalisable = true;
    show();
    const button = await screen.findByRole('button', { name: 'Valider les scores' });
    await waitFor(() => expect(button).toBeEnabled());
    await userEvent.click(button);
    await userEvent.click(await screen.findByRole('button', { name: 'Annuler' }));
    expect(host.invoked('set_etat_partie')).toHaveLength(0);
    expect(pill('Partie 1')).toHaveAttribute('aria-pressed', 'true');
  });

  it('a failed check is logged and keeps it disabled', async () => {
    const error = failing('can_finalize_partie', 'Erreur base de données: disk I/O error');
    show();
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        'Erreur lors de la vérification de la finalisation',
        'Erreur base de données: disk I/O error',
      ),
    );
    expect(screen.getByRole('button', { name: 'Valider les scores' })).toBeDisabled();
  });

  // Another window saved a score that breaks a table after this one found the round ready.
  it.each([
    { case: 'the check before closing answers false', check: () => false },
    {
      case: 'the check before closing fails',
      check: () => {
        throw 'Erreur base de données: database is locked';
      },
    },
  ])(
    '$case: nothing is closed, the failure shows and the tables are read again',
    async ({ check }) => {
      core.finalisable = true;
      show();
      const button = await screen.findByRole('button', { name: 'Valider les scores' });
      await waitFor(() => expect(button).toBeEnabled());
      core.tables[101] = [table(1, 1, '[11]', '[12]', 'error_sum', 1000, 1000)];
      host.handle('can_finalize_partie', check);
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const reads = host.invoked('get_tables').length;
      await userEvent.click(button);
      await userEvent.click(await screen.findByRole('button', { name: 'Oui, valider' }));
      await screen.findByText('Erreur lors de la validation.');
      expect(host.invoked('set_etat_partie')).toHaveLength(0);
      await waitFor(() => expect(card(1)).toHaveAttribute('data-etat', 'error_sum'));
      expect(host.invoked('get_tables').length).toBeGreaterThan(reads);
      expect(button).toBeDisabled();
      expect(pill('Partie 1')).toHaveAttribute('aria-pressed', 'true');
      expect(core.parties[0].etat).toBe('active');

      // once the table is mended, the round closes
      host.handle('can_finalize_partie', () =>
        core.tables[101].every((t) => t.etat === 'finished'),
      );
      host.handle('update_table_score', ({ scoreA, scoreB }) => {
        core.tables[101] = [table(1, 1, '[11]', '[12]', 'finished', scoreA, scoreB)];
        return null;
      });
      const b = within(card(1)).getAllByRole('spinbutton')[1];
      await userEvent.clear(b);
      await userEvent.type(b, '944');
      await waitFor(() => expect(button).toBeEnabled());
      await userEvent.click(button);
      await userEvent.click(await screen.findByRole('button', { name: 'Oui, valider' }));
      await screen.findByText('Partie terminée !');
      expect(host.invoked('set_etat_partie').map((c) => c.args)).toEqual([
        { partieId: 101, nouvelEtat: 'finished' },
      ]);
    },
  );

  it('a failed closing reads nothing again', async () => {
    core.finalisable = true;
    failing('set_etat_partie', 'Erreur base de données: database is locked');
    show();
    const button = await screen.findByRole('button', { name: 'Valider les scores' });
    await waitFor(() => expect(button).toBeEnabled());
    const reads = ['get_tables', 'get_parties'].map((cmd) => host.invoked(cmd).length);
    await userEvent.click(button);
    await userEvent.click(await screen.findByRole('button', { name: 'Oui, valider' }));
    await screen.findByText('Erreur lors de la validation.');
    expect(['get_tables', 'get_parties'].map((cmd) => host.invoked(cmd).length)).toEqual(reads);
  });

  it('a score being saved disables it until the round is checked again', async () => {
    core.finalisable = true;
    const answer = deferred<null>();
    host.handle('update_table_score', () => answer.promise);
    show();
    const button = await screen.findByRole('button', { name: 'Valider les scores' });
    await waitFor(() => expect(button).toBeEnabled());
    await userEvent.type(within(card(1)).getAllByRole('spinbutton')[0], '1');
    expect(button).toBeDisabled();
    await act(async () => answer.resolve(null));
    await waitFor(() => expect(button).toBeEnabled());
  });
});

describe('rankings', () => {
  it('the provisional ranking follows the round and its search', async () => {
    core.parties = [round(1, 'active'), round(2, 'pending')];
    core.classement[1] = [entry(11, 1, 'Anne & Paul', 1500), entry(12, 2, 'Marie & Luc', 944)];
    const ranking = deferred<ClassementEntry[]>();
    host.handle('get_classement_partie', () => ranking.promise);
    show();
    expect(await screen.findByText('Chargement du classement…')).toBeInTheDocument();
    await act(async () => ranking.resolve(core.classement[1]));
    const rows = await screen.findAllByRole('row');
    expect(rows.map((r) => r.textContent)).toEqual([
      'N°Nom(s)Points',
      '#11Anne & Paul1500',
      '#22Marie & Luc944',
    ]);
    expect(lastArgs('get_classement_partie')).toEqual({ concoursId: 1, partieNumero: 1 });
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Rechercher un participant'), 'MARIE');
    expect(screen.getAllByRole('row')).toHaveLength(2);
    await user.type(screen.getByLabelText('Rechercher un participant'), 'x');
    expect(screen.getByText('Aucun participant ne correspond à la recherche.')).toBeInTheDocument();
  });
});

describe('final results and prizes', () => {
  beforeEach(() => {
    core.parties = [round(1, 'finished'), round(2, 'finished')];
    core.classement[2] = [
      entry(11, 1, 'Anne & Paul', 3000, 'Jambon'),
      entry(12, 2, 'Marie & Luc', 2800),
      entry(13, 3, 'Jo & Lu', 2500),
    ];
  });

  const prize = (row: number) => within(screen.getAllByRole('row')[row]).getByLabelText('Lot');
  const save = (row: number) =>
    within(screen.getAllByRole('row')[row]).getByRole('button', { name: 'Enregistrer le lot' });

  it('shows each row with its stored prize', async () => {
    show();
    await screen.findByText('Résultats du concours');
    expect(screen.getAllByRole('row').map((r) => r.textContent)).toEqual([
      'ClassementN°Nom(s)Points totalLot remporté',
      '#11Anne & Paul3000Lot',
      '#22Marie & Luc2800Lot',
      '#33Jo & Lu2500Lot',
    ]);
    expect(prize(1)).toHaveValue('Jambon');
    expect(prize(1)).toHaveAttribute('name', 'lot');
  });

  it.each([
    { typed: 'Un jambon', sent: 'Un jambon' },
    { typed: '  Bouteille ', sent: '  Bouteille ' },
    { typed: '   ', sent: null },
  ])(
    '"$typed" is sent as $sent, kept in place, and the focus moves down',
    async ({ typed, sent }) => {
      show();
      await screen.findByText('Résultats du concours');
      const user = userEvent.setup();
      await user.type(prize(2), typed);
      await user.keyboard('{Enter}');
      await screen.findByText('Lot enregistré !');
      expect(host.invoked('update_participant_lot').map((c) => c.args)).toEqual([
        { participantId: 12, lot: sent },
      ]);
      expect(prize(3)).toHaveFocus();
      expect(prize(2)).toHaveValue(typed);
      expect(host.invoked('get_classement_partie')).toHaveLength(1);
    },
  );

  it('a prize not edited is sent again as stored; the last row keeps the focus', async () => {
    show();
    await screen.findByText('Résultats du concours');
    await userEvent.click(save(1));
    await waitFor(() =>
      expect(lastArgs('update_participant_lot')).toEqual({ participantId: 11, lot: 'Jambon' }),
    );
    await waitFor(() => expect(prize(2)).toHaveFocus());
    await userEvent.type(prize(3), 'Fleurs{Enter}');
    await waitFor(() =>
      expect(lastArgs('update_participant_lot')).toEqual({ participantId: 13, lot: 'Fleurs' }),
    );
    await screen.findAllByText('Lot enregistré !');
    expect(prize(3)).toHaveFocus();
  });

  it('the focus stays when the next entry is hidden by the search', async () => {
    show();
    await screen.findByText('Résultats du concours');
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Rechercher un participant'), 'anne');
    await user.click(save(1));
    await waitFor(() =>
      expect(lastArgs('update_participant_lot')).toEqual({ participantId: 11, lot: 'Jambon' }),
    );
    await screen.findByText('Lot enregistré !');
    expect(screen.getAllByRole('row')).toHaveLength(2);
    expect(prize(1)).not.toHaveFocus();
  });

  it('a failed save says so and changes nothing', async () => {
    host.handle('update_participant_lot', () => {
      throw 'Erreur base de données: database is locked';
    });
    show();
    await screen.findByText('Résultats du concours');
    const user = userEvent.setup();
    await user.type(prize(2), 'Vin{Enter}');
    await screen.findByText("Erreur lors de l'enregistrement du lot.");
    expect(prize(2)).toHaveFocus();
    expect(prize(2)).toHaveValue('Vin');
  });
});
