// The page-to-page events between the main window and the hall display. Every
// window hears every event, so each payload is checked field by field before use:
// anything malformed is dropped.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { emit, listen, type StopListening } from '../lib/bridge';
import { WELCOME, type HallView } from './hallStore';

export const SALLE_NAVIGATE = 'salle:navigate';
export const SALLE_VIEW = 'salle:view';
export const SALLE_CLOSED = 'salle:closed';
export const SALLE_ZOOM = 'salle:zoom';
export const SALLE_RESULTS_CONTROL = 'salle:results:control';
export const SALLE_RESULTS_INDEX = 'salle:results:index';

export type ZoomAction = 'in' | 'out' | 'reset';
export type ResultsCommand =
  { action: 'prev' } | { action: 'next' } | { action: 'goto'; index: number };
export interface ResultsPosition {
  index: number;
  total: number;
}
export interface HallReport {
  concoursId: number;
  view: HallView;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

const isWhole = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v);
const isCount = (v: unknown): v is number => isWhole(v) && v >= 0;

/** A view as salle:navigate names it ({view: ...}) or as salle:view carries it ({type: ...}). */
function viewFrom(type: unknown, numero: unknown): HallView | null {
  if (type === 'welcome') return WELCOME;
  if (type === 'resultats') return { type: 'resultats' };
  if (type === 'partie' && isWhole(numero)) return { type: 'partie', numero };
  return null;
}

export function parseNavigate(p: unknown): HallView | null {
  return isRecord(p) ? viewFrom(p.view, p.numero) : null;
}

export function parseViewReport(p: unknown): HallReport | null {
  if (!isRecord(p) || !isWhole(p.concoursId) || !isRecord(p.view)) return null;
  const view = viewFrom(p.view.type, p.view.numero);
  return view && { concoursId: p.concoursId, view };
}

export function parseZoom(p: unknown): ZoomAction | null {
  if (!isRecord(p)) return null;
  return p.action === 'in' || p.action === 'out' || p.action === 'reset' ? p.action : null;
}

export function parseResultsCommand(p: unknown): ResultsCommand | null {
  if (!isRecord(p)) return null;
  if (p.action === 'prev' || p.action === 'next') return { action: p.action };
  if (p.action === 'goto' && isWhole(p.index)) return { action: 'goto', index: p.index };
  return null;
}

export function parseResultsPosition(p: unknown): ResultsPosition | null {
  if (!isRecord(p) || !isCount(p.index) || !isCount(p.total)) return null;
  return { index: p.index, total: p.total };
}

/** The navigation payload for a view. */
export function navigatePayload(view: HallView): Record<string, unknown> {
  return view.type === 'partie' ? { view: 'partie', numero: view.numero } : { view: view.type };
}

/** Fire-and-forget emission: the remote does not report a failed send. */
export function send(event: string, payload: unknown = null): void {
  emit(event, payload).catch(() => {});
}

/**
 * Listens to an event for as long as the component lives. The latest handler is
 * called, so it may read fresh state; it receives the raw payload.
 */
export function useBridgeEvent(event: string, handler: (payload: unknown) => void): void {
  const latest = useRef(handler);
  // Taken when the render is committed: an event comes only after that.
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let unlisten: StopListening | null = null;
    let gone = false;
    listen(event, (e) => latest.current(e.payload)).then(
      (u) => {
        if (gone) u();
        else unlisten = u;
      },
      (e) => console.error(e),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}
