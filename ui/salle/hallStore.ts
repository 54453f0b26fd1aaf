import { create } from 'zustand';
import type { Partie } from '../lib/records';

export type HallView =
  { type: 'welcome' } | { type: 'partie'; numero: number } | { type: 'resultats' };

export const WELCOME: HallView = { type: 'welcome' };

export type HallPageItem =
  | { id: 'ellipsis' }
  | { id: 'welcome'; label: string; active: boolean; disabled: boolean }
  | { id: 'resultats'; label: string; active: boolean; disabled: boolean }
  | { id: 'partie'; numero: number; label: string; active: boolean; disabled: boolean };

export type HallPage = Exclude<HallPageItem, { id: 'ellipsis' }>;

export function allFinished(parties: readonly Pick<Partie, 'etat'>[]): boolean {
  return parties.length > 0 && parties.every((p) => p.etat === 'finished');
}

/** The pages the hall can show, in the order both the hall and the remote list them. */
export function buildHallPageList(
  parties: readonly Pick<Partie, 'numero' | 'etat'>[],
  view: HallView,
): HallPageItem[] {
  return [
    { id: 'welcome', label: 'Accueil', active: view.type === 'welcome', disabled: false },
    { id: 'ellipsis' },
    ...parties.map((p): HallPageItem => ({
      id: 'partie',
      numero: p.numero,
      label: `Partie ${p.numero}`,
      active: view.type === 'partie' && view.numero === p.numero,
      // Only a drawn round has tables to show.
      disabled: p.etat !== 'finished' && p.etat !== 'active',
    })),
    { id: 'ellipsis' },
    {
      id: 'resultats',
      label: 'Résultats',
      active: view.type === 'resultats',
      disabled: !allFinished(parties),
    },
  ];
}

/** The view a page of the list stands for. */
export function viewOfPage(page: HallPage): HallView {
  if (page.id === 'partie') return { type: 'partie', numero: page.numero };
  return page.id === 'welcome' ? WELCOME : { type: 'resultats' };
}

interface HallState {
  view: HallView;
  parties: Partie[];
  setView: (view: HallView) => void;
  setParties: (parties: Partie[]) => void;
  setWelcome: () => void;
  setPartie: (numero: number) => void;
  setResultats: () => void;
  allFinished: () => boolean;
}

// Each window runs its own copy of the pages, so one module-level store is one per window.
export const useHallStore = create<HallState>()((set, get) => ({
  view: WELCOME,
  parties: [],
  setView: (view) => set({ view }),
  setParties: (parties) => set({ parties }),
  setWelcome: () => set({ view: WELCOME }),
  setPartie: (numero) => set({ view: { type: 'partie', numero } }),
  setResultats: () => set({ view: { type: 'resultats' } }),
  allFinished: () => allFinished(get().parties),
}));
