import { afterAll, describe, expect, it } from 'vitest';
import {
  calendarDate,
  canLock,
  entryComplete,
  entryNames,
  exportFileName,
  formValuesFrom,
  INITIAL_VALUES,
  lockRefusalText,
  longDateText,
  nextNumero,
  participantName,
  participationSummary,
  rulesSummary,
  shortDateText,
  tirageSummary,
  totalPointsTable,
} from './rules';

const nums = (...n: number[]) => n.map((numero) => ({ numero }));

describe('next number', () => {
  it.each([
    ['no participant', nums(), 1],
    ['1 to 5', nums(1, 2, 3, 4, 5), 6],
    ['3 of 1 to 5 deleted: no reuse below the largest', nums(1, 2, 4, 5), 6],
    ['5 of 1 to 5 deleted: 5 again', nums(1, 2, 3, 4), 5],
    ['1, 2, 5', nums(1, 2, 5), 6],
    ['out of order', nums(7, 2), 8],
  ])('%s', (_case, list, expected) => {
    expect(nextNumero(list)).toBe(expected);
  });
});

describe('lock rule', () => {
  it.each([
    ['equipes', 0, false],
    ['equipes', 3, false],
    ['equipes', 4, true],
    ['equipes', 5, false],
    ['equipes', 6, true],
    ['individuel', 0, false],
    ['individuel', 6, false],
    ['individuel', 8, true],
    ['individuel', 12, true],
    // Only "individuel" asks for tables of four.
    ['Individuel', 6, true],
  ])('%s with %i participants: %s', (mode, n, allowed) => {
    expect(canLock(mode, n)).toBe(allowed);
  });

  it.each([
    ['individuel', 'Le nombre de participants doit être un multiple de 4.'],
    ['equipes', "Le nombre d'équipes doit être un multiple de 2."],
    ['autre', "Le nombre d'équipes doit être un multiple de 2."],
  ])('refusal text in mode %s', (mode, text) => {
    expect(lockRefusalText(mode)).toBe(text);
  });
});

describe('default archive name', () => {
  it.each([
    ['Belote', 'Belote.json'],
    ['Concours   de\t\tprintemps', 'Concours_de_printemps.json'],
    [' Noël ', '_Noël_.json'],
    ['Grand  prix \n 2025', 'Grand_prix_2025.json'],
    ['', '.json'],
  ])('%j gives %j', (nom, name) => {
    expect(exportFileName(nom)).toBe(name);
  });
});

describe('points per table', () => {
  it.each([
    [12, 1944],
    [6, 972],
    [16, 2592],
    [0, 0],
  ])('%i deals of 162 give %i', (donnes, total) => {
    expect(totalPointsTable(donnes, 162)).toBe(total);
  });
});

describe('edit-mode summaries', () => {
  it.each([
    [
      { nb_parties: 4, donnes_par_partie: 12, total_points_table: 1944, min_points_equipe: 500 },
      ['4 parties de 12 donnes : 1944 points ', '500 points minimum par équipe'],
    ],
    [
      { nb_parties: 1, donnes_par_partie: 6, total_points_table: 1000, min_points_equipe: 0 },
      ['1 parties de 6 donnes : 1000 points ', '0 points minimum par équipe'],
    ],
  ])('rules %j', (v, lines) => {
    expect(rulesSummary(v)).toEqual(lines);
  });

  it.each([
    ['equipes', "Équipes — Les joueurs s'inscrivent par binômes."],
    ['individuel', 'Individuel — Chaque joueur s’inscrit seul.'],
    ['EQUIPES', 'Individuel — Chaque joueur s’inscrit seul.'],
  ])('participation %s', (mode, text) => {
    expect(participationSummary(mode)).toBe(text);
  });

  it.each([
    [
      'classement',
      'Par classement — Les joueurs sont tirés aléatoirement pour la première partie, puis regroupés selon leur classement pour les suivantes.',
    ],
    [
      'aleatoire',
      'Aléatoire — Les joueurs sont mélangés de manière totalement aléatoire à chaque partie.',
    ],
    ['', 'Aléatoire — Les joueurs sont mélangés de manière totalement aléatoire à chaque partie.'],
  ])('draw %j', (mode, text) => {
    expect(tirageSummary(mode)).toBe(text);
  });

  it('takes the stored values, a stored 0 included; initial values stand in for missing ones', () => {
    const stored = {
      id: 9,
      nom: 'N',
      lieu: null,
      date: '2025-06-14',
      nb_parties: 0,
      min_points_equipe: 0,
      donnes_par_partie: 16,
      points_par_tour: 100,
      total_points_table: 1234,
      mode_participation: 'individuel',
      mode_tirage: 'aleatoire',
      reglement: null,
      inscriptions_bloquees: 1,
      created_at: null,
      updated_at: null,
    } as const;
    expect(formValuesFrom(stored)).toEqual({
      id: 9,
      nom: 'N',
      lieu: '',
      date: '2025-06-14',
      nb_parties: 0,
      points_par_tour: 100,
      donnes_par_partie: 16,
      total_points_table: 1234,
      min_points_equipe: 0,
      mode_participation: 'individuel',
      mode_tirage: 'aleatoire',
      inscriptions_bloquees: true,
      reglement: '',
    });
    expect(formValuesFrom({ id: 3, nom: 'X' })).toEqual({ ...INITIAL_VALUES, id: 3, nom: 'X' });
    expect(formValuesFrom(undefined)).toEqual(INITIAL_VALUES);
  });
});

describe('participant entry', () => {
  const v = (nom: string, joueur1: string, joueur2: string) => ({ nom, joueur1, joueur2 });
  it.each([
    ['equipes', v('', 'Anne', 'Paul'), true],
    ['equipes', v('', 'Anne', ''), false],
    ['equipes', v('Martin', '', 'Paul'), false],
    ['individuel', v('Martin', '', ''), true],
    ['individuel', v('', 'Anne', 'Paul'), false],
    // Blanks are a name: texts are not trimmed.
    ['individuel', v('  ', '', ''), true],
  ])('%s %j complete: %s', (mode, values, complete) => {
    expect(entryComplete(mode, values)).toBe(complete);
  });

  it.each([
    ['equipes', { nom: null, joueur1: 'Anne ', joueur2: 'Paul' }],
    ['individuel', { nom: 'Martin', joueur1: null, joueur2: null }],
  ])('%s sends the names of its mode only', (mode, names) => {
    expect(entryNames(mode, { nom: 'Martin', joueur1: 'Anne ', joueur2: 'Paul' })).toEqual(names);
  });

  it.each([
    ['equipes', { nom: null, joueur1: 'Anne', joueur2: 'Paul' }, 'Anne & Paul'],
    ['equipes', { nom: 'Martin', joueur1: 'Anne', joueur2: null }, 'Anne & '],
    ['individuel', { nom: 'Martin', joueur1: 'Anne', joueur2: 'Paul' }, 'Martin'],
    ['individuel', { nom: null, joueur1: 'Anne', joueur2: 'Paul' }, ''],
  ])('%s label of %j', (mode, p, label) => {
    expect(participantName(p, mode)).toBe(label);
  });
});

describe('dates are calendar days in every time zone', () => {
  const zoneBefore = process.env.TZ;
  afterAll(() => {
    process.env.TZ = zoneBefore;
  });

  // West of Greenwich a UTC midnight is the evening before; far east it is the same day.
  describe.each(['America/Los_Angeles', 'Pacific/Kiritimati', 'UTC'])('%s', (zone) => {
    it.each([
      ['2025-06-14', 'samedi 14 juin 2025', '14/06/2025'],
      ['2024-02-29', 'jeudi 29 février 2024', '29/02/2024'],
      ['2025-01-01', 'mercredi 1 janvier 2025', '01/01/2025'],
      ['2025-12-31', 'mercredi 31 décembre 2025', '31/12/2025'],
    ])('%s', (stored, long, short) => {
      process.env.TZ = zone;
      expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone);
      expect(longDateText(stored)).toBe(long);
      expect(shortDateText(stored, 'fr-FR')).toBe(short);
    });
  });

  it('the zone change is real: there a UTC midnight is the evening before', () => {
    process.env.TZ = 'America/Los_Angeles';
    expect(new Date('2025-06-14').getDate()).toBe(13);
    expect(calendarDate('2025-06-14')?.getDate()).toBe(14);
  });

  it.each([['2025-02-30'], ['14/06/2025'], [''], ['2025-6-14'], ['demain']])(
    '%j is not a calendar day and shows as stored',
    (text) => {
      expect(calendarDate(text)).toBeNull();
      expect(longDateText(text)).toBe(text);
      expect(shortDateText(text, 'fr-FR')).toBe(text);
    },
  );

  it('years below 100 stay as written', () => {
    expect(calendarDate('0025-06-14')?.getFullYear()).toBe(25);
  });
});
