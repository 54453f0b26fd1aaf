import { useCallback, useLayoutEffect, useRef } from 'react';

/**
 * Wraps an async action so that calls made while it runs are ignored: a double click
 * or a second Enter runs it once.
 */
export function useSingleFlight<A extends unknown[]>(
  action: (...args: A) => Promise<unknown>,
): (...args: A) => Promise<void> {
  const running = useRef(false);
  const latest = useRef(action);
  // Taken when the render is committed: a click or a key press comes only after that.
  useLayoutEffect(() => {
    latest.current = action;
  });
  return useCallback(async (...args: A) => {
    if (running.current) return;
    running.current = true;
    try {
      await latest.current(...args);
    } finally {
      running.current = false;
    }
  }, []);
}
