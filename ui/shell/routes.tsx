import type { ReactNode } from 'react';
import { DashboardPlaceholder, PagePlaceholder } from './PagePlaceholder';
import { SettingsPage } from './SettingsPage';

/** The page the main window shows for a page id; null leaves the page area empty. */
export function pageFor(page: string, editingConcoursId: number | null): ReactNode {
  switch (page) {
    case 'dashboard':
      return <DashboardPlaceholder />;
    case 'concours':
    case 'concours-new':
      return <PagePlaceholder />;
    case 'concours-edit':
    case 'concours-partie':
      return editingConcoursId !== null ? <PagePlaceholder /> : null;
    case 'settings':
      return <SettingsPage />;
    default:
      return null;
  }
}
