import { useLayoutEffect, useRef, useState } from 'react';
import type { Participant } from '../lib/records';

/**
 * The row of the participant just added, brought into sight once the list read again
 * shows it: it comes last, often past the list's bottom edge. Only an addition moves the
 * list; a correction or an import leaves it where it stands.
 */
export function useRevealAdded(participants: Participant[]) {
  const [added, setAdded] = useState<number | null>(null);
  const pending = useRef(false);
  const row = useRef<HTMLLIElement>(null);
  useLayoutEffect(() => {
    if (!pending.current || !row.current) return;
    pending.current = false;
    row.current.scrollIntoView({ block: 'nearest' });
  }, [added, participants]);
  return {
    /** The number of the row to bring into sight, laid out whole (not lazily) to be measured. */
    added,
    row,
    reveal: (numero: number) => {
      pending.current = true;
      setAdded(numero);
    },
    forget: () => {
      pending.current = false;
    },
  };
}

export type RevealAdded = ReturnType<typeof useRevealAdded>;
