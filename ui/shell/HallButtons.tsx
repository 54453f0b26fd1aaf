import { useEffect, useState } from 'react';
import { Tooltip } from '@mantine/core';
import { IconScreenShare, IconScreenShareOff } from '@tabler/icons-react';
import { toast } from 'sonner';
import { listen, type UnlistenFn } from '../lib/bridge';
import { closeEcranSalle, isEcranSalleOpen, openEcranSalle } from '../salle/window';

export type HallView = { type: 'welcome' } | { type: 'partie'; numero: number } | { type: 'resultats' };

export interface HallReport {
  concoursId: number | null;
  view: HallView;
}

/** Listens for as long as the component lives; the handler only calls state setters. */
function useBridgeListener<T>(event: string, handler: (payload: T) => void) {
  useEffect(() => {
    let unlisten: UnlistenFn | null = null;
    let gone = false;
    listen<T>(event, (e) => handler(e.payload)).then(
      (u) => {
        if (gone) u();
        else unlisten = u;
      },
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}

/**
 * The hall display state kept by the main window's frame: whether the hall window is
 * open, and the last view it reported.
 */
export function useHallDisplay(editingConcoursId: number | null) {
  const [open, setOpen] = useState(false);
  const [report, setReport] = useState<HallReport>({ concoursId: null, view: { type: 'welcome' } });

  useEffect(() => {
    if (editingConcoursId === null) return;
    let current = true;
    isEcranSalleOpen().then((o) => {
      if (current) setOpen(o);
    });
    return () => {
      current = false;
    };
  }, [editingConcoursId]);

  useBridgeListener<{ concoursId?: unknown; view?: HallView } | null>('salle:view', (p) => {
    if (p && p.view) setReport({ concoursId: typeof p.concoursId === 'number' ? p.concoursId : null, view: p.view });
  });
  useBridgeListener<unknown>('salle:closed', () => setOpen(false));

  const toggle = async () => {
    if (editingConcoursId === null) return;
    if (await isEcranSalleOpen()) {
      await closeEcranSalle();
      setOpen(false);
      return;
    }
    try {
      if (await openEcranSalle(editingConcoursId)) {
        setOpen(true);
        toast.success('Écran salle ouvert');
      }
    } catch (e) {
      console.error('Ouverture de l’écran salle impossible', e);
    }
  };

  const viewForRemote: HallView =
    report.concoursId !== null && report.concoursId === editingConcoursId ? report.view : { type: 'welcome' };

  return { open, toggle, viewForRemote };
}

export function HallToggleButton({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  const label = open ? 'Fermer l’écran salle' : 'Ouvrir l’écran salle';
  return (
    <Tooltip label={label} withArrow>
      <button
        type="button"
        onClick={onToggle}
        className={`flex min-w-0 cursor-pointer items-center gap-2 rounded-lg px-3 py-2 text-sm font-medium text-white shadow-sm transition-colors ${
          open ? 'bg-accent hover:bg-accent-hover' : 'bg-primary hover:bg-secondary'
        }`}
      >
        {open ? <IconScreenShareOff size={18} className="shrink-0" aria-hidden /> : <IconScreenShare size={18} className="shrink-0" aria-hidden />}
        <span className="truncate">{open ? 'Fermer l’écran salle' : 'Écran salle'}</span>
      </button>
    </Tooltip>
  );
}
