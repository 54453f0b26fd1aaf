// Being built: the print button of the edit form and the score sheet it makes.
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

export function ScoreSheetButton(_props: { values: ScoreSheetInput }) {
  return null;
}
