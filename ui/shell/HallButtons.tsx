import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from '@mantine/core';
import {
  IconAdjustmentsHorizontal,
  IconScreenShare,
  IconScreenShareOff,
} from '@tabler/icons-react';
import { useLatestOnly } from '../lib/useLatestOnly';
import { EcranSalleRemote } from '../salle/EcranSalleRemote';
import {
  SALLE_CLOSED,
  SALLE_VIEW,
  parseViewReport,
  useBridgeEvent,
  type HallReport,
} from '../salle/events';
import { WELCOME, type HallView } from '../salle/hallStore';
import { closeEcranSalle, isEcranSalleOpen, openEcranSalle } from '../salle/window';
import { notifySuccess } from '../kit/notify';

/**
 * The hall display state kept by the main window's frame: whether the hall window is
 * open, and the last view it reported.
 */
export function useHallDisplay(editingConcoursId: number | null) {
  const [open, setOpenState] = useState(false);
  const [report, setReport] = useState<HallReport | null>(null);
  const openNow = useRef(false);
  const setOpen = (o: boolean) => {
    openNow.current = o;
    setOpenState(o);
  };
  // Presses are carried out one after another, each on what the one before left; while
  // one waits, the flag already says what it will do.
  const presses = useRef<Promise<void>>(Promise.resolve());
  const waiting = useRef(0);
  const readings = useLatestOnly();

  useEffect(() => {
    const isLatest = readings.ask();
    if (editingConcoursId === null) return;
    // It never fails: a window it cannot find is not open.
    void isEcranSalleOpen().then((o) => {
      if (isLatest() && waiting.current === 0) setOpen(o);
    });
  }, [editingConcoursId, readings]);

  useBridgeEvent(SALLE_VIEW, (payload) => {
    const r = parseViewReport(payload);
    if (r) setReport(r);
  });
  useBridgeEvent(SALLE_CLOSED, () => setOpen(false));

  const press = async (concoursId: number) => {
    if (await isEcranSalleOpen()) {
      await closeEcranSalle();
      setOpen(false);
      return;
    }
    setOpen(true);
    try {
      const made = await openEcranSalle(concoursId);
      setOpen(made);
      if (made) notifySuccess('Écran salle ouvert');
    } catch (e) {
      setOpen(false);
      console.error('Ouverture de l’écran salle impossible', e);
    }
  };

  const toggle = () => {
    if (editingConcoursId === null) return;
    const concoursId = editingConcoursId;
    setOpen(!openNow.current);
    waiting.current++;
    presses.current = presses.current
      .then(() => press(concoursId))
      .catch((e) => console.error(e))
      .finally(() => waiting.current--);
  };

  const viewForRemote: HallView =
    report !== null && report.concoursId === editingConcoursId ? report.view : WELCOME;

  return { open, toggle, viewForRemote };
}

export type HallDisplay = ReturnType<typeof useHallDisplay>;

function HeaderButton({
  tooltip,
  colours,
  onClick,
  icon,
  children,
}: {
  tooltip: string;
  colours: string;
  onClick: () => void;
  icon: ReactNode;
  children: ReactNode;
}) {
  return (
    <Tooltip label={tooltip} withArrow>
      <button
        type="button"
        onClick={onClick}
        className={`flex min-w-0 cursor-pointer items-center gap-2 rounded-lg px-3 py-2 text-sm font-medium text-white shadow-sm transition-colors ${colours}`}
      >
        {icon}
        <span className="truncate">{children}</span>
      </button>
    </Tooltip>
  );
}

/** The hall buttons of the header, for the tournament being worked on, and the remote control. */
export function HallButtons({ hall, concoursId }: { hall: HallDisplay; concoursId: number }) {
  const [remoteOpen, setRemoteOpen] = useState(false);
  return (
    <>
      {hall.open && (
        <HeaderButton
          tooltip="Gestion écran salle"
          colours="bg-primary hover:bg-secondary"
          onClick={() => setRemoteOpen(true)}
          icon={<IconAdjustmentsHorizontal size={18} className="shrink-0" aria-hidden />}
        >
          Gestion écran salle
        </HeaderButton>
      )}
      <HeaderButton
        tooltip={hall.open ? 'Fermer l’écran salle' : 'Ouvrir l’écran salle'}
        colours={hall.open ? 'bg-accent hover:bg-accent-hover' : 'bg-primary hover:bg-secondary'}
        onClick={hall.toggle}
        icon={
          hall.open ? (
            <IconScreenShareOff size={18} className="shrink-0" aria-hidden />
          ) : (
            <IconScreenShare size={18} className="shrink-0" aria-hidden />
          )
        }
      >
        {hall.open ? 'Fermer l’écran salle' : 'Écran salle'}
      </HeaderButton>
      <EcranSalleRemote
        opened={remoteOpen}
        onClose={() => setRemoteOpen(false)}
        concoursId={concoursId}
        view={hall.viewForRemote}
      />
    </>
  );
}
