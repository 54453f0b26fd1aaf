import { useEffect } from 'react';
import { emit, getCurrentWindow } from '../lib/bridge';
import { FullLogo } from '../shell/Logos';
import { TitleBar } from '../shell/TitleBar';
import fond from '../assets/fond-ecran-salle.jpg';

function concoursIdFromAddress(): number | null {
  const id = Number(new URLSearchParams(window.location.search).get('concoursId'));
  return Number.isInteger(id) && id > 0 ? id : null;
}

/**
 * The hall display window until its own page exists: the hall's title bar with the
 * screen picker, and the hall's close protocol so the main window knows when it is gone.
 */
export function EcranSallePlaceholder() {
  useEffect(() => {
    const concoursId = concoursIdFromAddress();
    if (concoursId !== null) {
      emit('salle:view', { concoursId, view: { type: 'welcome' } }).catch((e) => console.error(e));
    }
    const win = getCurrentWindow();
    let unlisten: (() => void) | null = null;
    let gone = false;
    win
      .onCloseRequested(async () => {
        await emit('salle:closed').catch((e) => console.error(e));
      })
      .then(
        (u) => {
          if (gone) u();
          else unlisten = u;
        },
        () => {},
      );
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') win.close().catch(() => {});
    };
    window.addEventListener('keydown', onKey);
    return () => {
      gone = true;
      unlisten?.();
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  return (
    <div className="relative flex h-full w-full flex-col overflow-hidden bg-background text-text">
      <img src={fond} alt="" aria-hidden className="pointer-events-none absolute inset-0 h-full w-full object-cover opacity-20 grayscale" />
      <div className="relative z-10">
        <TitleBar variant="salle" screenDropdownOpen />
      </div>
      <div className="relative z-10 flex flex-1 items-center justify-center">
        <FullLogo className="w-[min(40rem,60vw)] text-primary" />
      </div>
    </div>
  );
}
