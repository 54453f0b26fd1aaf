import { useEffect, useState, type ReactNode } from 'react';
import { emit, thisWindow } from '../lib/bridge';
import { getConcours } from '../lib/api/concours';
import { getParties } from '../lib/api/parties';
import type { Concours } from '../lib/records';
import {
  SALLE_CLOSED,
  SALLE_NAVIGATE,
  SALLE_VIEW,
  SALLE_ZOOM,
  parseNavigate,
  parseZoom,
  useBridgeEvent,
} from './events';
import { useHallStore } from './hallStore';
import { HallBottomBar } from './HallBottomBar';
import { ResultsView } from './ResultsView';
import { RoundView } from './RoundView';
import { useIdleBars } from './useIdleBars';
import { WelcomeView } from './WelcomeView';
import { applyZoom } from './zoom';

/** The tournament id of the hall's address, or null when there is no usable one. */
export function concoursIdFromAddress(search: string = window.location.search): number | null {
  const raw = new URLSearchParams(search).get('concoursId');
  const id = raw === null || raw.trim() === '' ? NaN : Number(raw);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}

function useCloseProtocol() {
  useEffect(() => {
    const win = thisWindow();
    let unlisten: (() => void) | null = null;
    let gone = false;
    // The main window must hear of the close before this window is destroyed.
    win
      .onCloseRequested(() => emit(SALLE_CLOSED).catch((e) => console.error(e)))
      .then(
        (u) => {
          if (gone) u();
          else unlisten = u;
        },
        (e) => console.error(e),
      );
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') win.close().catch((err) => console.error(err));
    };
    window.addEventListener('keydown', onKey);
    return () => {
      gone = true;
      unlisten?.();
      window.removeEventListener('keydown', onKey);
    };
  }, []);
}

/** What the hall page hands its title bar: the screen list shows with the other bars, and
 *  the bars hide once a screen is chosen. */
export interface HallTitleBarProps {
  screenDropdownOpen: boolean;
  onAfterScreenChange: () => void;
}

/** The hall display window: one tournament's welcome screen, round tables and results,
 *  under the title bar its window gives it. */
export function EcranSallePage({ titleBar }: { titleBar: (bars: HallTitleBarProps) => ReactNode }) {
  const [concoursId] = useState(concoursIdFromAddress);
  const [concours, setConcours] = useState<Concours | null>(null);
  const [loadingParties, setLoadingParties] = useState(concoursId !== null);
  const { view, setParties, setWelcome, setPartie, setResultats } = useHallStore();
  const { barsShown, hideBars } = useIdleBars();

  useEffect(() => {
    if (concoursId === null) return;
    getConcours(concoursId).then(setConcours, (e) =>
      console.error('Erreur chargement concours', e),
    );
    getParties(concoursId)
      .then(setParties, (e) => {
        console.error('Erreur lors du chargement des parties', e);
        setParties([]);
      })
      .finally(() => setLoadingParties(false));
  }, [concoursId, setParties]);

  useEffect(() => {
    if (concoursId === null) return;
    emit(SALLE_VIEW, { concoursId, view }).catch((e) => console.error(e));
  }, [concoursId, view]);

  useBridgeEvent(SALLE_NAVIGATE, (payload) => {
    const target = parseNavigate(payload);
    if (target?.type === 'welcome') setWelcome();
    else if (target?.type === 'partie') setPartie(target.numero);
    else if (target?.type === 'resultats') setResultats();
  });
  useBridgeEvent(SALLE_ZOOM, (payload) => {
    const action = parseZoom(payload);
    if (action) applyZoom(action);
  });
  useCloseProtocol();

  return (
    <div className="relative flex h-full w-full flex-col overflow-hidden bg-background text-text">
      {/* Over the view, not above it: once slid away it leaves no band of its own. */}
      <div
        data-testid="hall-top-bar"
        className={`absolute inset-x-0 top-0 z-30 transition-transform duration-200 ease-out ${barsShown ? 'translate-y-0' : '-translate-y-full'}`}
      >
        {titleBar({ screenDropdownOpen: barsShown, onAfterScreenChange: hideBars })}
      </div>
      <div className="min-h-0 flex-1">
        {concours === null ? (
          <div className="flex h-full items-center justify-center text-gray-500">
            Chargement du concours…
          </div>
        ) : view.type === 'welcome' ? (
          <WelcomeView concours={concours} />
        ) : view.type === 'partie' ? (
          <RoundView concours={concours} numero={view.numero} />
        ) : (
          <ResultsView concours={concours} />
        )}
      </div>
      {barsShown && (
        <HallBottomBar loadingParties={loadingParties} onZoom={(a) => void applyZoom(a)} />
      )}
    </div>
  );
}
