/** Whether an edit of the results position field is taken: empty, or a whole number from 1 to total. */
export function acceptPositionText(text: string, total: number): boolean {
  if (text === '') return true;
  if (!/^\d+$/.test(text)) return false;
  const n = Number(text);
  return n >= 1 && n <= total;
}
