import { IconDots, IconZoomIn, IconZoomOut } from '@tabler/icons-react';
import type { ZoomAction } from './events';
import { buildHallPageList, useHallStore, type HallPage } from './hallStore';

export function HallBottomBar({
  loadingParties,
  onZoom,
}: {
  loadingParties: boolean;
  onZoom: (action: ZoomAction) => void;
}) {
  const { view, parties, setWelcome, setPartie, setResultats } = useHallStore();
  const choose = (page: HallPage) => {
    if (page.disabled) return;
    if (page.id === 'welcome') setWelcome();
    else if (page.id === 'resultats') setResultats();
    else setPartie(page.numero);
  };

  return (
    <div className="pointer-events-none absolute inset-x-6 bottom-6 z-20 flex items-end justify-between gap-4">
      <nav
        aria-label="Pages de l’écran salle"
        className="no-scrollbar pointer-events-auto flex min-w-0 items-center gap-2 overflow-x-auto whitespace-nowrap rounded-xl bg-black/50 p-2"
      >
        {loadingParties ? (
          <span className="px-3 py-1 text-sm text-white">Chargement des parties…</span>
        ) : (
          buildHallPageList(parties, view).map((item, i) =>
            item.id === 'ellipsis' ? (
              <IconDots key={i} size={18} className="shrink-0 text-white" aria-hidden />
            ) : (
              <button
                key={i}
                type="button"
                disabled={item.disabled}
                aria-current={item.active ? 'page' : undefined}
                onClick={() => choose(item)}
                className={`shrink-0 rounded-full px-4 py-1 text-sm font-medium transition-colors ${
                  item.active ? 'bg-primary text-white' : 'bg-white text-text'
                } ${item.disabled ? 'cursor-not-allowed opacity-50' : 'cursor-pointer hover:bg-secondary hover:text-white'}`}
              >
                {item.label}
              </button>
            ),
          )
        )}
      </nav>
      <div className="pointer-events-auto flex shrink-0 items-center gap-1 rounded-xl bg-black/50 p-2">
        <button
          type="button"
          aria-label="Dézoomer"
          title="Dézoomer"
          onClick={() => onZoom('out')}
          className="cursor-pointer rounded-lg p-2 text-white hover:bg-secondary"
        >
          <IconZoomOut size={20} />
        </button>
        <button
          type="button"
          aria-label="Zoomer"
          title="Zoomer"
          onClick={() => onZoom('in')}
          className="cursor-pointer rounded-lg p-2 text-white hover:bg-secondary"
        >
          <IconZoomIn size={20} />
        </button>
      </div>
    </div>
  );
}
