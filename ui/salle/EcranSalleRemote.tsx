import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Button, Modal, Tooltip } from '@mantine/core';
import {
  IconChevronLeft,
  IconChevronRight,
  IconDots,
  IconHome,
  IconLayoutGrid,
  IconTrophy,
  IconZoomIn,
  IconZoomOut,
} from '@tabler/icons-react';
import { getParties } from '../lib/api/parties';
import type { Partie } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { CuedScroller } from '../kit/CuedScroller';
import { FloatingInput } from '../kit/FloatingInput';
import {
  SALLE_NAVIGATE,
  SALLE_RESULTS_CONTROL,
  SALLE_RESULTS_INDEX,
  SALLE_ZOOM,
  navigatePayload,
  parseResultsPosition,
  send,
  useBridgeEvent,
  type ResultsCommand,
  type ResultsPosition,
} from './events';
import {
  buildHallPageList,
  viewOfPage,
  type HallPage,
  type HallPageItem,
  type HallView,
} from './hallStore';
import { acceptPositionText } from './positionField';

export interface EcranSalleRemoteProps {
  opened: boolean;
  onClose: () => void;
  concoursId: number;
  /** What the hall shows for this tournament, as it last reported. */
  view: HallView;
}

const pageKey = (page: HallPage) => (page.id === 'partie' ? `partie-${page.numero}` : page.id);
const viewKey = (view: HallView) => (view.type === 'partie' ? `partie-${view.numero}` : view.type);

const sendResults = (command: ResultsCommand) => send(SALLE_RESULTS_CONTROL, command);

/** The rounds, read again at each opening of the dialog and dropped when it closes. */
function useRoundsWhileOpen(opened: boolean, concoursId: number) {
  const [parties, setParties] = useState<Partie[]>([]);
  const [loading, setLoading] = useState(opened);
  // An opening, or another tournament while open, reads them again from its first frame; a
  // closing drops them.
  const [asked, setAsked] = useState({ opened, concoursId });
  if (asked.opened !== opened || asked.concoursId !== concoursId) {
    setAsked({ opened, concoursId });
    setLoading(opened);
    if (!opened) setParties([]);
  }
  const readings = useLatestOnly();
  useEffect(() => {
    // Asked first: a closing too makes the answer still awaited stale.
    const isLatest = readings.ask();
    if (!opened) return;
    getParties(concoursId)
      .then(
        (p) => isLatest() && setParties(p),
        (e) => {
          console.error('Erreur chargement parties (modal)', e);
          if (isLatest()) setParties([]);
        },
      )
      .finally(() => isLatest() && setLoading(false));
  }, [opened, concoursId, readings]);
  return { parties, loading };
}

function PageIcon({ page, className }: { page: HallPage; className: string }) {
  if (page.id === 'welcome') return <IconHome size={20} className={className} aria-hidden />;
  if (page.id === 'resultats') return <IconTrophy size={20} className={className} aria-hidden />;
  return <IconLayoutGrid size={20} className={className} aria-hidden />;
}

function PageOption({
  page,
  selected,
  onChoose,
}: {
  page: HallPage;
  selected: boolean;
  onChoose: () => void;
}) {
  return (
    <label
      className={`flex items-center gap-3 rounded-lg border px-3 py-2 ${
        page.disabled
          ? 'cursor-not-allowed border-gray-200 bg-gray-100 text-gray-400'
          : 'cursor-pointer border-gray-200 hover:bg-gray-50'
      }`}
    >
      <input
        type="radio"
        name="salle-page"
        checked={selected}
        disabled={page.disabled}
        // A click, not a change: choosing the option already marked sends it again, which
        // brings a hall showing another tournament to this page.
        readOnly
        onClick={onChoose}
        className="accent-[var(--color-primary)]"
      />
      <PageIcon
        page={page}
        className={page.disabled ? 'text-gray-400' : selected ? 'text-primary' : 'text-gray-500'}
      />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className={`truncate font-medium ${page.disabled ? 'text-gray-400' : 'text-text'}`}>
          {page.label}
        </span>
        <span className="text-xs text-gray-500">
          {page.disabled ? 'Non disponible pour le moment' : 'Cliquer pour afficher'}
        </span>
      </span>
      {selected && (
        <span className="rounded-full bg-primary px-2 py-0.5 text-xs font-medium text-white">
          Affiché
        </span>
      )}
    </label>
  );
}

function RoundButton({
  label,
  onClick,
  children,
}: {
  label: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className="flex h-12 w-12 cursor-pointer items-center justify-center rounded-full bg-primary text-white shadow-sm hover:bg-secondary"
    >
      {children}
    </button>
  );
}

function ResultsBlock({ position }: { position: ResultsPosition }) {
  const [text, setText] = useState(String(position.index + 1));
  // A position the hall announces replaces what was typed.
  const [announced, setAnnounced] = useState(position.index);
  if (announced !== position.index) {
    setAnnounced(position.index);
    setText(String(position.index + 1));
  }

  const submit = () => {
    if (text !== '') sendResults({ action: 'goto', index: Number(text) - 1 });
  };

  return (
    <div className="flex shrink-0 flex-col items-center gap-2 rounded-lg border border-gray-200 p-3">
      <div className="flex items-center gap-4">
        <RoundButton label="Résultat précédent" onClick={() => sendResults({ action: 'prev' })}>
          <IconChevronLeft size={28} />
        </RoundButton>
        <div className="flex items-center gap-2">
          <div className="w-24">
            <FloatingInput
              label="Position"
              type="number"
              size="sm"
              min={1}
              max={position.total}
              value={text}
              onChange={(e) => {
                if (acceptPositionText(e.target.value, position.total)) setText(e.target.value);
              }}
              onBlur={submit}
              onKeyDown={(e) => {
                if (e.key === 'Enter') submit();
              }}
            />
          </div>
          <span className="whitespace-nowrap text-text">/ {position.total}</span>
        </div>
        <RoundButton label="Résultat suivant" onClick={() => sendResults({ action: 'next' })}>
          <IconChevronRight size={28} />
        </RoundButton>
      </div>
      <p className="flex items-center gap-2 text-xs text-gray-500">
        <span
          aria-hidden
          className="flex h-4 w-4 items-center justify-center rounded-full border border-gray-400 text-[10px]"
        >
          ?
        </span>
        Utilisez les flèches &lt; et &gt; du clavier pour naviguer.
      </p>
    </div>
  );
}

/** The main window's remote control of the hall display. */
export function EcranSalleRemote({ opened, onClose, concoursId, view }: EcranSalleRemoteProps) {
  const { parties, loading } = useRoundsWhileOpen(opened, concoursId);
  const [position, setPosition] = useState<ResultsPosition | null>(null);
  const shownKey = viewKey(view);
  // The frame hands a new view object at each of its renders; its key says when it changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const pages = useMemo(() => buildHallPageList(parties, view), [parties, shownKey]);
  // A choice holds for the list it was made in; a rebuilt list selects its active item.
  const [choice, setChoice] = useState<{ pages: HallPageItem[]; key: string } | null>(null);
  const active = pages.find((p): p is HallPage => p.id !== 'ellipsis' && p.active);
  const selected = choice?.pages === pages ? choice.key : active ? pageKey(active) : null;

  // Heard whether the dialog is open or not, so it opens on the hall's position.
  useBridgeEvent(SALLE_RESULTS_INDEX, (payload) => {
    const p = parseResultsPosition(payload);
    if (p) setPosition(p);
  });

  const onResults = view.type === 'resultats';
  useEffect(() => {
    if (!opened || !onResults) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      e.preventDefault();
      sendResults({ action: e.key === 'ArrowLeft' ? 'prev' : 'next' });
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [opened, onResults]);

  // A list longer than its room scrolls: the page shown stays in sight, also when the
  // results block comes and takes some of that room.
  const list = useRef<HTMLDivElement>(null);
  const showsResults = onResults && position !== null;
  useLayoutEffect(() => {
    list.current
      ?.querySelector('input:checked')
      ?.closest('label')
      ?.scrollIntoView({ block: 'nearest' });
  }, [selected, showsResults, loading]);

  const choose = (page: HallPage) => {
    if (page.disabled) return;
    setChoice({ pages, key: pageKey(page) });
    send(SALLE_NAVIGATE, navigatePayload(viewOfPage(page)));
  };

  return (
    <Modal
      opened={opened}
      onClose={onClose}
      size="md"
      centered
      withCloseButton={false}
      title={<span className="text-lg font-semibold text-text">Gestion de l’écran de salle</span>}
    >
      {/* The controls keep their place in any window: only the list of pages scrolls, when it
          is longer than the room the body leaves it. */}
      <div className="flex max-h-[75vh] flex-col gap-4">
        <div className="flex shrink-0 items-center justify-between gap-3 rounded-lg border border-gray-200 bg-gray-50 p-3">
          <div>
            <p className="font-medium text-text">Zoom de l’écran de salle</p>
            <p className="text-xs text-gray-500">Ajuste la taille du texte des tables</p>
          </div>
          <div className="flex gap-2">
            {(
              [
                ['Dézoomer', 'out', <IconZoomOut key="out" size={18} />],
                ['Zoomer', 'in', <IconZoomIn key="in" size={18} />],
              ] as const
            ).map(([label, action, icon]) => (
              <Tooltip key={action} label={label} withArrow>
                <button
                  type="button"
                  aria-label={label}
                  onClick={() => send(SALLE_ZOOM, { action })}
                  className="cursor-pointer rounded-md border border-gray-200 bg-white p-1.5 text-text hover:bg-gray-100"
                >
                  {icon}
                </button>
              </Tooltip>
            ))}
          </div>
        </div>

        <p className="shrink-0 text-sm text-text">
          Sélectionnez la page à afficher sur l’écran de salle.
        </p>

        {loading ? (
          <p className="shrink-0 rounded-md bg-gray-50 p-3 text-sm text-gray-500">
            Chargement des parties…
          </p>
        ) : (
          <CuedScroller>
            <div
              ref={list}
              className="flex flex-col gap-2"
              role="radiogroup"
              aria-label="Page affichée"
            >
              {pages.map((page, i) =>
                page.id === 'ellipsis' ? (
                  <div key={i} className="flex items-center gap-2 text-gray-400" aria-hidden>
                    <span className="h-px flex-1 bg-gray-200" />
                    <IconDots size={16} />
                    <span className="h-px flex-1 bg-gray-200" />
                  </div>
                ) : (
                  <PageOption
                    key={pageKey(page)}
                    page={page}
                    selected={selected === pageKey(page)}
                    onChoose={() => choose(page)}
                  />
                ),
              )}
            </div>
          </CuedScroller>
        )}

        {showsResults && <ResultsBlock position={position} />}

        <div className="flex shrink-0 justify-end">
          <Button color="gray" onClick={onClose}>
            Fermer
          </Button>
        </div>
      </div>
    </Modal>
  );
}
