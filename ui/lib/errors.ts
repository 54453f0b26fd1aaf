/** The text of a rejected command: the core rejects with a plain string. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error === null || error === undefined) return '';
  try {
    return JSON.stringify(error);
  } catch {
    // A value JSON cannot write (a cycle, a big integer): its own text is all there is.
    // eslint-disable-next-line @typescript-eslint/no-base-to-string
    return String(error);
  }
}
