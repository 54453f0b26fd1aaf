import { useCallback, useEffect, useRef, useState } from 'react';

export const BARS_IDLE_MS = 5000;

function setPointer(shown: boolean) {
  document.body.style.cursor = shown ? 'default' : 'none';
}

/**
 * The hall's bars and pointer: shown at start and whenever the pointer moves, hidden
 * once the mouse has been still for a while, and at once when it leaves the window.
 * `hideBars` hides the bars alone; the pointer still waits for the timer.
 */
export function useIdleBars(idleMs = BARS_IDLE_MS): { barsShown: boolean; hideBars: () => void } {
  const [barsShown, setBarsShown] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    const idle = () => {
      timer.current = null;
      setBarsShown(false);
      setPointer(false);
    };
    const wake = () => {
      stopTimer();
      setBarsShown(true);
      setPointer(true);
      timer.current = setTimeout(idle, idleMs);
    };
    // A window moved or resized under a still pointer is told a mouse movement too (as
    // when it goes to another monitor): only a new place of the pointer on the screen is one.
    let last: { x: number; y: number } | null = null;
    const moved = (e: MouseEvent) => {
      if (last !== null && last.x === e.screenX && last.y === e.screenY) return;
      last = { x: e.screenX, y: e.screenY };
      wake();
    };
    const leave = () => {
      stopTimer();
      setBarsShown(false);
      setPointer(false);
    };
    wake();
    window.addEventListener('mousemove', moved);
    document.documentElement.addEventListener('mouseleave', leave);
    return () => {
      stopTimer();
      window.removeEventListener('mousemove', moved);
      document.documentElement.removeEventListener('mouseleave', leave);
      setPointer(true);
    };
  }, [idleMs]);

  const hideBars = useCallback(() => setBarsShown(false), []);
  return { barsShown, hideBars };
}
