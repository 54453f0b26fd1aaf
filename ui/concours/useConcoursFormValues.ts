import { useState, type ChangeEvent } from 'react';
import type { Concours } from '../lib/records';
import { formValuesFrom, totalPointsTable, type ConcoursFormValues } from './rules';

/**
 * The tournament form's values, taken once from the loaded tournament when the form is
 * shown. When creating, the table's total follows the deals and the points per deal.
 */
export function useConcoursFormValues(defaultValues: Concours | undefined, editing: boolean) {
  const [values, setValues] = useState<ConcoursFormValues>(() => formValuesFrom(defaultValues));

  const set = <K extends keyof ConcoursFormValues>(key: K, value: ConcoursFormValues[K]) =>
    setValues((v) => {
      const next = { ...v, [key]: value };
      if (!editing && (key === 'donnes_par_partie' || key === 'points_par_tour')) {
        next.total_points_table = totalPointsTable(next.donnes_par_partie, next.points_par_tour);
      }
      return next;
    });
  const text = (key: 'nom' | 'lieu') => (e: ChangeEvent<HTMLInputElement>) =>
    set(key, e.target.value);
  // An emptied number input gives 0.
  const num =
    (key: 'nb_parties' | 'donnes_par_partie' | 'min_points_equipe') =>
    (e: ChangeEvent<HTMLInputElement>) =>
      set(key, Number(e.target.value));

  return { values, set, text, num };
}

export type ConcoursFormSetters = Omit<ReturnType<typeof useConcoursFormValues>, 'values'>;
