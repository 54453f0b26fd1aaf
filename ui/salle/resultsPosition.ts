import type { ResultsCommand } from './events';

export const RESULTS_INDEX_KEY = 'salle:results:index';

const within = (v: number, count: number) => Math.max(0, Math.min(v, count - 1));

/** The position after a command, among count entries; never below 0, even with none. */
export function stepPosition(position: number, count: number, command: ResultsCommand): number {
  switch (command.action) {
    case 'prev':
      return Math.max(0, position - 1);
    case 'next':
      return within(position + 1, count);
    case 'goto':
      return within(command.index, count);
  }
}

/** The entry shown: the one at the position, or the last when the list got shorter. */
export function shownIndex(position: number, count: number): number {
  return within(position, count);
}

export function readStoredPosition(storage: Storage = sessionStorage): number {
  const v = Number(storage.getItem(RESULTS_INDEX_KEY));
  return Number.isSafeInteger(v) && v >= 0 ? v : 0;
}

export function storePosition(position: number, storage: Storage = sessionStorage): void {
  storage.setItem(RESULTS_INDEX_KEY, String(position));
}
