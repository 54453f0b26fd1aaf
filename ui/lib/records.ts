// The records as the core answers them in JSON (snake_case keys, integers as numbers,
// absent optional values as null). The core compares mode and state texts exactly and
// stores whatever it is given, so a record read back may hold a text outside its union:
// the pages test for the one value that means something and treat any other alike.

export type ModeParticipation = 'equipes' | 'individuel';
export type ModeTirage = 'classement' | 'aleatoire';
export type PartieEtat = 'pending' | 'active' | 'finished';
export type TableEtat = 'pending' | 'waiting' | 'error_minimum' | 'error_sum' | 'finished';

export interface Concours {
  id: number;
  nom: string;
  lieu: string | null;
  /** year-month-day, as the date input writes it */
  date: string;
  nb_parties: number;
  min_points_equipe: number;
  donnes_par_partie: number;
  points_par_tour: number;
  total_points_table: number;
  /** only the exact text "equipes" means teams */
  mode_participation: ModeParticipation;
  /** only the exact text "classement" orders by ranking */
  mode_tirage: ModeTirage;
  reglement: string | null;
  /** 0 open, 1 locked */
  inscriptions_bloquees: number;
  created_at: string | null;
  updated_at: string | null;
}

/** What create_concours reads from `data`; other keys are ignored by the core. */
export type ConcoursInsert = Omit<
  Concours,
  'id' | 'inscriptions_bloquees' | 'created_at' | 'updated_at'
>;

export interface Participant {
  id: number;
  numero: number;
  /** individual mode */
  nom: string | null;
  /** team mode */
  joueur1: string | null;
  joueur2: string | null;
  lot: string | null;
  concours_id: number;
}

export interface Partie {
  id: number;
  concours_id: number;
  numero: number;
  etat: PartieEtat;
  created_at: string | null;
  updated_at: string | null;
}

export interface Table {
  id: number;
  concours_id: number;
  partie_id: number;
  numero: number;
  /** compact JSON array of participant ids */
  equipe_a: string;
  equipe_b: string;
  score_a: number | null;
  score_b: number | null;
  etat: TableEtat;
}

export interface ClassementEntry {
  participant_id: number;
  numero: number;
  label: string;
  total_points: number;
  rang: number;
  lot: string | null;
}
