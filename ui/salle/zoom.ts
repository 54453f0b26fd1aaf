import type { ZoomAction } from './events';

export const ZOOM_MIN = 0.9;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 0.2;

// Steps of 0.2 from 0.9 do not add up exactly in binary: keep one decimal.
const oneDecimal = (v: number) => Math.round(v * 10) / 10;

export function nextScale(scale: number, action: ZoomAction): number {
  if (action === 'reset') return 1;
  if (action === 'in') return Math.min(ZOOM_MAX, oneDecimal(scale + ZOOM_STEP));
  return Math.max(ZOOM_MIN, oneDecimal(scale - ZOOM_STEP));
}

/** The scale of the table cards, kept on the document's root element. */
export function readScale(root: HTMLElement = document.documentElement): number {
  const v = Number.parseFloat(getComputedStyle(root).getPropertyValue('--ui-scale'));
  return Number.isFinite(v) ? v : 1;
}

export function applyZoom(
  action: ZoomAction,
  root: HTMLElement = document.documentElement,
): number {
  const scale = nextScale(readScale(root), action);
  root.style.setProperty('--ui-scale', String(scale));
  return scale;
}
