import { useEffect, useState } from 'react';

/** Questions to the core whose answers may come back in any order. */
export interface LatestOnly {
  /** A new question: the answers to the earlier ones no longer count. Tells whether this one's still does. */
  ask(): () => boolean;
  /** No answer awaited now counts any more. */
  drop(): void;
}

export function latestOnly(): LatestOnly {
  let asked = 0;
  return {
    ask() {
      const seq = ++asked;
      return () => seq === asked;
    },
    drop() {
      asked++;
    },
  };
}

/**
 * Answers that overlap, or come once the component is gone: only the answer to the
 * question asked last counts, and none after the component is unmounted. The pages' one
 * guard for what they read: an effect asks first thing, before any early return, so that
 * a change of its inputs makes the answer still awaited stale.
 */
export function useLatestOnly(): LatestOnly {
  const [questions] = useState(latestOnly);
  useEffect(() => () => questions.drop(), [questions]);
  return questions;
}
