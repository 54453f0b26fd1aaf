// The hall title bar's screen picker, drawn without the component kit: the hall window
// loads none of it.
import { useEffect, useRef, useState } from 'react';
import { IconArrowsLeftRight, IconDeviceDesktop } from '@tabler/icons-react';
import type { Monitor } from '../lib/bridge';
import { moveEcranSalleTo } from '../salle/window';

export function ScreenPicker({
  monitors,
  primary,
  onAfterScreenChange,
}: {
  monitors: readonly Monitor[];
  primary: Monitor | null;
  onAfterScreenChange?: () => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    // Escape closes the list only: heard before the hall's own handler, which closes the window.
    const escape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      setOpen(false);
    };
    document.addEventListener('pointerdown', outside);
    window.addEventListener('keydown', escape, true);
    return () => {
      document.removeEventListener('pointerdown', outside);
      window.removeEventListener('keydown', escape, true);
    };
  }, [open]);

  const choose = (m: Monitor) => {
    setOpen(false);
    moveEcranSalleTo(m)
      .catch(() => {}) // the hall stays where it was; not reported
      .finally(() => onAfterScreenChange?.());
  };

  return (
    <div ref={root} className="relative flex">
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        // Line boxes that hold the accent of "É" (see the hall's ResultsView).
        className="flex cursor-pointer items-center gap-2 px-3 text-sm leading-normal text-white hover:bg-secondary"
      >
        <IconArrowsLeftRight size={16} />
        Écran de projection
      </button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-full z-50 mt-1 w-60 rounded-md border border-gray-200 bg-white p-1 shadow-md"
        >
          {monitors.map((m, i) => {
            const isPrimary =
              primary !== null &&
              m.position.x === primary.position.x &&
              m.position.y === primary.position.y;
            return (
              <button
                key={i}
                type="button"
                role="menuitem"
                onClick={() => choose(m)}
                className="flex w-full cursor-pointer items-center gap-3 rounded px-3 py-2 text-left text-text hover:bg-gray-100"
              >
                <IconDeviceDesktop size={18} className="shrink-0" />
                <span className="flex flex-col">
                  <span className="flex items-center gap-2 text-sm leading-normal text-text">
                    Écran {i + 1}
                    {isPrimary && (
                      <span className="rounded-full bg-primary px-2 py-0.5 text-[10px] font-medium text-white">
                        Principal
                      </span>
                    )}
                  </span>
                  <span className="text-xs text-gray-500">
                    {m.size.width} × {m.size.height}
                  </span>
                </span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
