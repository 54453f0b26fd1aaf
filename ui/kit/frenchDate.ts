// Calendar days typed in French order (day, month, year) and the year-month-day text
// that forms hand on.

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The year-month-day text of a day that exists, or null (31/02 has no day). */
export function isoDay(year: number, month: number, day: number): string | null {
  if (year < 1 || month < 1 || month > 12 || day < 1) return null;
  // setFullYear rather than the constructor, which reads years below 100 as 19xx.
  const d = new Date(2000, 0, 1);
  d.setFullYear(year, month - 1, day);
  if (d.getFullYear() !== year || d.getMonth() !== month - 1 || d.getDate() !== day) return null;
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/**
 * A day typed as "14062025", "14/06/2025" or "14/6/2025" (also with "." or "-" between
 * the parts) as year-month-day text; null for anything else, or a day that does not exist.
 */
export function parseFrenchDate(text: string): string | null {
  const t = text.trim();
  const compact = /^(\d{2})(\d{2})(\d{4})$/.exec(t);
  const parted = /^(\d{1,2})([/.-])(\d{1,2})\2(\d{4})$/.exec(t);
  const parts = compact
    ? [compact[1], compact[2], compact[3]]
    : parted
      ? [parted[1], parted[3], parted[4]]
      : null;
  if (!parts) return null;
  const [day, month, year] = parts.map(Number);
  return isoDay(year, month, day);
}

/** The parts of a year-month-day text of a day that exists, or null. */
export function dayParts(iso: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return isoDay(year, month, day) === null ? null : { year, month, day };
}

/** "14/06/2025" for "2025-06-14"; the empty text for a text that is not such a day. */
export function frenchDateText(iso: string): string {
  const d = dayParts(iso);
  return d ? `${pad(d.day)}/${pad(d.month)}/${pad(d.year, 4)}` : '';
}

/**
 * The weeks of a month as a calendar shows them, Monday first: each week seven days,
 * null where a day belongs to the month before or after.
 */
export function monthWeeks(year: number, month: number): (number | null)[][] {
  const first = new Date(2000, 0, 1);
  first.setFullYear(year, month - 1, 1);
  const lead = (first.getDay() + 6) % 7; // Monday 0 … Sunday 6
  const last = new Date(2000, 0, 1);
  last.setFullYear(year, month, 0);
  const days: (number | null)[] = [
    ...Array<null>(lead).fill(null),
    ...Array.from({ length: last.getDate() }, (_, i) => i + 1),
  ];
  while (days.length % 7 !== 0) days.push(null);
  return Array.from({ length: days.length / 7 }, (_, w) => days.slice(w * 7, w * 7 + 7));
}
