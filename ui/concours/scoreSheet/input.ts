/** The tournament's values that the score sheet shows, as the tournament form holds them. */
export interface ScoreSheetInput {
  nom: string;
  /** empty when the tournament has none */
  lieu: string;
  donnes_par_partie: number;
  total_points_table: number;
  nb_parties: number;
  /** possibly empty */
  reglement: string;
}
