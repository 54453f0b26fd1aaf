import { useLayoutEffect, useRef, useState } from 'react';
import type { Participant } from '../lib/records';

/**
 * The row of the participant just saved, brought whole into sight once the list read again
 * shows it: an added row comes last, often past the list's bottom edge, and a corrected one
 * may take more lines than before. An import, or a save whose list was not read, leaves the
 * list where it stands.
 */
export function useRevealSaved(participants: Participant[]) {
  const [saved, setSaved] = useState<number | null>(null);
  const pending = useRef(false);
  const row = useRef<HTMLLIElement>(null);
  useLayoutEffect(() => {
    if (!pending.current || !row.current) return;
    pending.current = false;
    row.current.scrollIntoView({ block: 'nearest' });
  }, [saved, participants]);
  return {
    /** The number of the row to bring into sight, laid out whole (not lazily) to be measured. */
    saved,
    row,
    /** Once the list read again after the save is shown. */
    reveal: (numero: number) => {
      pending.current = true;
      setSaved(numero);
    },
    forget: () => {
      pending.current = false;
    },
  };
}

export type RevealSaved = ReturnType<typeof useRevealSaved>;
