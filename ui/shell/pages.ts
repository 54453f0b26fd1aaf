// The page table as the frame reads it (trail, heading, back arrow), derived from the
// route table.
import type { BreadcrumbMode, Crumb } from '../navigation/BreadcrumbsContext';
import type { PageEntry, PageId } from '../navigation/pageIds';
import { ROUTES } from './routes';

const IDS = Object.keys(ROUTES) as PageId[];

export const PAGES = Object.fromEntries(
  IDS.map((id) => [id, { id, label: ROUTES[id].label, parent: ROUTES[id].parent }]),
) as Record<PageId, PageEntry>;

/** The page every trail starts from. */
export const ROOT_PAGE: PageId = IDS.find((id) => ROUTES[id].parent === null)!;

export function pageEntry(id: PageId): PageEntry | undefined {
  return Object.hasOwn(PAGES, id) ? PAGES[id] : undefined;
}

/** The label of a page id, empty for an id outside the table. */
export function pageLabel(id: PageId): string {
  return pageEntry(id)?.label ?? '';
}

/** Where the header's back arrow leads from a page: the page above it. */
export function backTarget(page: PageId): PageId {
  return pageEntry(page)?.parent ?? ROOT_PAGE;
}

/** The heading of the current page. */
export function pageHeading(page: PageId, title: string, concoursTitle: string): string {
  if (page === 'concours-partie') return concoursTitle;
  return title !== '' ? title : pageLabel(page);
}

export function isPageEntry(c: Crumb): c is PageEntry {
  return typeof c.id === 'string' && 'parent' in c && pageEntry(c.id) !== undefined;
}

/** The trail from the root down to the page (empty for an id outside the table). */
export function pageTrail(page: PageId): PageEntry[] {
  const trail: PageEntry[] = [];
  const seen = new Set<PageId>();
  let cur = pageEntry(page);
  while (cur && !seen.has(cur.id)) {
    seen.add(cur.id);
    trail.unshift(cur);
    cur = cur.parent ? PAGES[cur.parent] : undefined;
  }
  return trail;
}

/**
 * The items the breadcrumb line shows. `text` is set instead when the line holds a
 * single free text in place of a trail.
 */
export function breadcrumbItems(
  page: PageId,
  mode: BreadcrumbMode,
  extras: readonly Crumb[],
  concoursTitle: string,
): { text: string } | { items: Crumb[] } {
  // The dashboard's line holds its greeting and never a trail, not even before the
  // greeting is set: until then it stays empty.
  if (page === 'dashboard' && mode === 'default') return { text: '' };
  let trail: Crumb[] = pageTrail(page);
  if (page === 'concours-partie')
    trail = trail.filter((c) => !(isPageEntry(c) && c.id === 'concours-edit'));
  const items: Crumb[] = [...(mode === 'replace' ? [] : trail), ...extras];
  if (page === 'concours-partie' && items.length > 0) {
    items.splice(items.length - 1, 0, { label: concoursTitle, page: 'concours-edit' });
  }
  if (mode === 'replace' && items.length === 1 && !isPageEntry(items[0])) {
    return { text: items[0].label };
  }
  return { items };
}

/** What a crumb leads to when clicked, or null when it is not clickable. */
export function crumbAction(c: Crumb, setPage: (p: PageId) => void): (() => void) | null {
  if (isPageEntry(c)) return () => setPage(c.id);
  if ('page' in c && c.page) return () => setPage(c.page);
  if ('onClick' in c && typeof c.onClick === 'function') return c.onClick;
  return null;
}
