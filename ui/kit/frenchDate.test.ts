import { describe, expect, it } from 'vitest';
import { frenchDateText, monthWeeks, parseFrenchDate } from './frenchDate';
import { validityText } from './validity';

describe('a day typed in French order', () => {
  it.each([
    ['14062025', '2025-06-14'],
    ['14/06/2025', '2025-06-14'],
    ['14/6/2025', '2025-06-14'],
    ['1/6/2025', '2025-06-01'],
    [' 14-06-2025 ', '2025-06-14'],
    ['29/02/2024', '2024-02-29'],
    // days that do not exist, other orders, mixed or missing parts
    ['31/02/2025', null],
    ['29/02/2025', null],
    ['00/06/2025', null],
    ['14/13/2025', null],
    ['2025-06-14', null],
    ['06/14/2025', null],
    ['14/06-2025', null],
    ['14/06/25', null],
    ['1462025', null],
    ['', null],
  ])('"%s" gives %s', (typed, day) => {
    expect(parseFrenchDate(typed)).toBe(day);
  });

  it.each([
    ['2025-06-14', '14/06/2025'],
    ['0999-01-02', '02/01/0999'],
    ['2025-02-30', ''],
    ['', ''],
  ])('%s is written "%s"', (iso, text) => {
    expect(frenchDateText(iso)).toBe(text);
  });

  it('lays a month out in weeks from Monday', () => {
    // June 2025 starts on a Sunday and has 30 days.
    const weeks = monthWeeks(2025, 6);
    expect(weeks[0]).toEqual([null, null, null, null, null, null, 1]);
    expect(weeks.at(-1)).toEqual([30, null, null, null, null, null, null]);
    expect(weeks.flat().filter((d) => d !== null)).toHaveLength(30);
  });
});

describe('the French text of a failed constraint check', () => {
  const none = {
    valueMissing: false,
    badInput: false,
    rangeUnderflow: false,
    rangeOverflow: false,
    stepMismatch: false,
  };
  it.each([
    [{ valueMissing: true }, 'Veuillez renseigner ce champ.'],
    [{ badInput: true }, 'Veuillez saisir un nombre.'],
    [{ rangeUnderflow: true }, 'La valeur doit être supérieure ou égale à 1.'],
    [{ rangeOverflow: true }, 'La valeur doit être inférieure ou égale à 100.'],
    [{ stepMismatch: true }, 'Veuillez saisir un nombre entier.'],
    [{}, 'Veuillez saisir une valeur valide.'],
  ])('%o: %s', (flags, text) => {
    expect(validityText({ ...none, ...flags }, { min: '1', max: '100' })).toBe(text);
  });
});
