// The tournament pages' rules that need no page: numbers, the lock, file names, totals
// and the texts made from stored values.
import type { Concours, ModeParticipation, ModeTirage, Participant } from '../lib/records';

/** The number the next registration gets: one above the largest, 1 for none. */
export function nextNumero(participants: ReadonlyArray<Pick<Participant, 'numero'>>): number {
  return participants.reduce((max, p) => Math.max(max, p.numero), 0) + 1;
}

/** Four players per table in individual mode, two teams per table otherwise. */
export function tableSize(modeParticipation: string): number {
  return modeParticipation === 'individuel' ? 4 : 2;
}

export function canLock(modeParticipation: string, count: number): boolean {
  return count > 0 && count % tableSize(modeParticipation) === 0;
}

export function lockRefusalText(modeParticipation: string): string {
  return modeParticipation === 'individuel'
    ? 'Le nombre de participants doit être un multiple de 4.'
    : "Le nombre d'équipes doit être un multiple de 2.";
}

/** Every run of white space becomes one "_". */
export function exportFileName(nom: string): string {
  return `${nom.replace(/\s+/g, '_')}.json`;
}

export function totalPointsTable(donnesParPartie: number, pointsParTour: number): number {
  return donnesParPartie * pointsParTour;
}

/** Team mode shows both players, any other mode the name; an absent name is empty. */
export function participantName(
  p: Pick<Participant, 'nom' | 'joueur1' | 'joueur2'>,
  modeParticipation: string,
): string {
  return modeParticipation === 'equipes'
    ? `${p.joueur1 ?? ''} & ${p.joueur2 ?? ''}`
    : (p.nom ?? '');
}

export interface EntryValues {
  nom: string;
  joueur1: string;
  joueur2: string;
}

/** The names a save sends: those the mode does not use go as null. Texts are not trimmed. */
export function entryNames(modeParticipation: string, v: EntryValues) {
  return modeParticipation === 'equipes'
    ? { nom: null, joueur1: v.joueur1, joueur2: v.joueur2 }
    : { nom: v.nom, joueur1: null, joueur2: null };
}

/** Whether the entry form may be saved: every name the mode uses is non-empty. */
export function entryComplete(modeParticipation: string, v: EntryValues): boolean {
  return modeParticipation === 'equipes' ? v.joueur1 !== '' && v.joueur2 !== '' : v.nom !== '';
}

// ---------------------------------------------------------------------------
// Dates: the stored "YYYY-MM-DD" is a calendar day, read in local time so that no
// time zone moves it to the day before or after.

/** The local date of a stored day, or null when the text is not one. */
export function calendarDate(text: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  // setFullYear rather than the constructor, which reads years below 100 as 19xx.
  const date = new Date(2000, 0, 1);
  date.setFullYear(y, mo - 1, d);
  // A day that does not exist (2025-02-30) rolls over into the next month.
  return date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

/** "samedi 14 juin 2025"; a text that is no calendar day is shown as stored. */
export function longDateText(text: string): string {
  const d = calendarDate(text);
  return d
    ? d.toLocaleDateString('fr-FR', {
        weekday: 'long',
        day: 'numeric',
        month: 'long',
        year: 'numeric',
      })
    : text;
}

/** The locale's short form (on a French system 14/06/2025); `locale` undefined is the default one. */
export function shortDateText(text: string, locale?: string): string {
  const d = calendarDate(text);
  return d ? d.toLocaleDateString(locale) : text;
}

// ---------------------------------------------------------------------------
// The tournament form's values.

// A type rather than an interface: it is sent as a plain record of keys.
export type ConcoursFormValues = {
  id: number | null;
  nom: string;
  lieu: string;
  date: string;
  nb_parties: number;
  points_par_tour: number;
  donnes_par_partie: number;
  total_points_table: number;
  min_points_equipe: number;
  mode_participation: ModeParticipation;
  mode_tirage: ModeTirage;
  inscriptions_bloquees: boolean;
  reglement: string;
};

export const REGLEMENT_MAX = 700;
/** The most rounds a tournament may have (the core's refuse_nb_parties holds the same). */
export const MAX_NB_PARTIES = 100;

export const INITIAL_VALUES: ConcoursFormValues = {
  id: null,
  nom: '',
  lieu: '',
  date: '',
  nb_parties: 4,
  points_par_tour: 162,
  donnes_par_partie: 12,
  total_points_table: 1944,
  min_points_equipe: 500,
  mode_participation: 'equipes',
  mode_tirage: 'classement',
  inscriptions_bloquees: false,
  reglement: '',
};

/** A loaded tournament's values; an initial value stands in only for one it lacks. */
export function formValuesFrom(
  c: Partial<{ [K in keyof Concours]: Concours[K] | null }> | undefined,
): ConcoursFormValues {
  if (!c) return { ...INITIAL_VALUES };
  const pick = <K extends keyof ConcoursFormValues>(
    k: K,
    v: ConcoursFormValues[K] | null | undefined,
  ) => v ?? INITIAL_VALUES[k];
  return {
    id: c.id ?? null,
    nom: pick('nom', c.nom),
    lieu: pick('lieu', c.lieu),
    date: pick('date', c.date),
    nb_parties: pick('nb_parties', c.nb_parties),
    points_par_tour: pick('points_par_tour', c.points_par_tour),
    donnes_par_partie: pick('donnes_par_partie', c.donnes_par_partie),
    total_points_table: pick('total_points_table', c.total_points_table),
    min_points_equipe: pick('min_points_equipe', c.min_points_equipe),
    mode_participation: pick('mode_participation', c.mode_participation),
    mode_tirage: pick('mode_tirage', c.mode_tirage),
    inscriptions_bloquees:
      c.inscriptions_bloquees === undefined || c.inscriptions_bloquees === null
        ? false
        : c.inscriptions_bloquees !== 0,
    reglement: pick('reglement', c.reglement),
  };
}

export const PARTICIPATION_OPTIONS = [
  { id: 'equipes', label: 'Équipes', description: "Les joueurs s'inscrivent par binômes." },
  { id: 'individuel', label: 'Individuel', description: 'Chaque joueur s’inscrit seul.' },
] as const;

export const TIRAGE_OPTIONS = [
  {
    id: 'classement',
    label: 'Par classement',
    description:
      'Les joueurs sont tirés aléatoirement pour la première partie, puis regroupés selon leur classement pour les suivantes.',
  },
  {
    id: 'aleatoire',
    label: 'Aléatoire',
    description: 'Les joueurs sont mélangés de manière totalement aléatoire à chaque partie.',
  },
] as const;

const summaryOf = (o: { label: string; description: string }) => `${o.label} — ${o.description}`;

/** The edit page's lines for the stored modes; only the exact first value picks the first text. */
export function participationSummary(mode: string): string {
  return summaryOf(PARTICIPATION_OPTIONS[mode === 'equipes' ? 0 : 1]);
}

export function tirageSummary(mode: string): string {
  return summaryOf(TIRAGE_OPTIONS[mode === 'classement' ? 0 : 1]);
}

/** The two lines of the rules summary. */
export function rulesSummary(
  v: Pick<
    ConcoursFormValues,
    'nb_parties' | 'donnes_par_partie' | 'total_points_table' | 'min_points_equipe'
  >,
): [string, string] {
  return [
    `${v.nb_parties} parties de ${v.donnes_par_partie} donnes : ${v.total_points_table} points `,
    `${v.min_points_equipe} points minimum par équipe`,
  ];
}
