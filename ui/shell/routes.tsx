// The pages of the main window: each page's id, label, parent (for the trail and the
// back arrow) and what the page area shows for it.
import type { ReactNode } from 'react';
import { DashboardPage } from './DashboardPage';
import { onFirstUse } from './onFirstUse';
import { SettingsPage } from './SettingsPage';

// The tournament and round pages are loaded when first shown.
const ConcoursListPage = onFirstUse(() => import('../concours/ConcoursListPage'));
const ConcoursNewPage = onFirstUse(() => import('../concours/ConcoursNewPage'));
const ConcoursEditPage = onFirstUse(() => import('../concours/ConcoursEditPage'));
const PartiesPage = onFirstUse(() => import('../parties/PartiesPage'));

export type PageId = 'dashboard' | 'concours' | 'concours-new' | 'concours-edit' | 'concours-partie' | 'settings';

export interface PageEntry {
  id: PageId;
  label: string;
  parent: PageId | null;
}

export interface Route extends PageEntry {
  /** The tournament pages get the tournament opened last; without one they show nothing. */
  element: (editingConcoursId: number | null) => ReactNode;
}

const withConcours = (show: (id: number) => ReactNode) => (id: number | null) => (id !== null ? show(id) : null);

export const ROUTES: readonly Route[] = [
  { id: 'dashboard', label: 'Accueil', parent: null, element: () => <DashboardPage /> },
  { id: 'concours', label: 'Concours', parent: 'dashboard', element: () => <ConcoursListPage /> },
  { id: 'concours-new', label: 'Nouveau concours', parent: 'concours', element: () => <ConcoursNewPage /> },
  {
    id: 'concours-edit',
    label: 'Modifier un concours',
    parent: 'concours',
    element: withConcours((id) => <ConcoursEditPage key={id} concoursId={id} />),
  },
  {
    id: 'concours-partie',
    label: 'Parties',
    parent: 'concours-edit',
    element: withConcours((id) => <PartiesPage key={id} concoursId={id} />),
  },
  { id: 'settings', label: 'Paramètres', parent: 'dashboard', element: () => <SettingsPage /> },
];

/** The page the main window shows for a page id; null leaves the page area empty. */
export function pageFor(page: string, editingConcoursId: number | null): ReactNode {
  const route = ROUTES.find((r) => r.id === page);
  return route ? route.element(editingConcoursId) : null;
}
