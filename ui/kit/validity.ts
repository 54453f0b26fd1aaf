// The French text of a field's constraint check. The check is the web view's own; its
// text follows the system's language, so the fields give their own.

export const VALUE_MISSING = 'Veuillez renseigner ce champ.';
export const NOT_A_NUMBER = 'Veuillez saisir un nombre.';
export const NOT_WHOLE = 'Veuillez saisir un nombre entier.';
export const INVALID_VALUE = 'Veuillez saisir une valeur valide.';

type Flags = Pick<
  ValidityState,
  'valueMissing' | 'badInput' | 'rangeUnderflow' | 'rangeOverflow' | 'stepMismatch'
>;

/** What a field whose check failed says, given its flags and its bounds as written on it. */
export function validityText(v: Flags, bounds: { min?: string; max?: string } = {}): string {
  if (v.valueMissing) return VALUE_MISSING;
  if (v.badInput) return NOT_A_NUMBER;
  if (v.rangeUnderflow) return `La valeur doit être supérieure ou égale à ${bounds.min}.`;
  if (v.rangeOverflow) return `La valeur doit être inférieure ou égale à ${bounds.max}.`;
  if (v.stepMismatch) return NOT_WHOLE;
  return INVALID_VALUE;
}
