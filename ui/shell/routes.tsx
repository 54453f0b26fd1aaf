// The route table of the main window: each page's label, parent (for the trail and the
// back arrow) and what the page area shows for it.
import type { ComponentType, ReactNode } from 'react';
import { IconHome, IconSettings, IconTrophy, type IconProps } from '@tabler/icons-react';
import type { PageId } from '../navigation/pageIds';
import { DashboardPage } from './DashboardPage';
import { onFirstUse } from './onFirstUse';
import { SettingsPage } from './SettingsPage';

// The tournament and round pages are loaded when first shown.
const ConcoursListPage = onFirstUse(() => import('../concours/ConcoursListPage'));
const ConcoursNewPage = onFirstUse(() => import('../concours/ConcoursNewPage'));
const ConcoursEditPage = onFirstUse(() => import('../concours/ConcoursEditPage'));
const PartiesPage = onFirstUse(() => import('../parties/PartiesPage'));

export interface Route {
  label: string;
  /** null for the root */
  parent: PageId | null;
  /** The tournament pages get the tournament opened last; without one they show nothing. */
  element: (editingConcoursId: number | null) => ReactNode;
  /** The side bar offers the pages that have an icon, in the table's order. */
  menuIcon?: ComponentType<IconProps>;
}

const withConcours = (show: (id: number) => ReactNode) => (id: number | null) =>
  id !== null ? show(id) : null;

export const ROUTES: { readonly [id in PageId]: Route } = {
  dashboard: {
    label: 'Accueil',
    parent: null,
    element: () => <DashboardPage />,
    menuIcon: IconHome,
  },
  concours: {
    label: 'Concours',
    parent: 'dashboard',
    element: () => <ConcoursListPage />,
    menuIcon: IconTrophy,
  },
  'concours-new': {
    label: 'Nouveau concours',
    parent: 'concours',
    element: () => <ConcoursNewPage />,
  },
  'concours-edit': {
    label: 'Modifier un concours',
    parent: 'concours',
    element: withConcours((id) => <ConcoursEditPage key={id} concoursId={id} />),
  },
  'concours-partie': {
    label: 'Parties',
    parent: 'concours-edit',
    element: withConcours((id) => <PartiesPage key={id} concoursId={id} />),
  },
  settings: {
    label: 'Paramètres',
    parent: 'dashboard',
    element: () => <SettingsPage />,
    menuIcon: IconSettings,
  },
};

/** The page the main window shows for a page id; null leaves the page area empty. */
export function pageFor(page: PageId, editingConcoursId: number | null): ReactNode {
  return Object.hasOwn(ROUTES, page) ? ROUTES[page].element(editingConcoursId) : null;
}
