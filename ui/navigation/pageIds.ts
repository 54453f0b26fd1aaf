// The pages of the main window, named by id. It imports nothing: the page state, the
// route table and the pages that switch to another page all name pages by these ids.

export type PageId =
  'dashboard' | 'concours' | 'concours-new' | 'concours-edit' | 'concours-partie' | 'settings';

/** A page of the route table: its label, and the page above it (null for the root). */
export interface PageEntry {
  id: PageId;
  label: string;
  parent: PageId | null;
}
