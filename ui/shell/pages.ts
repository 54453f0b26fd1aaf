import { ROUTES, type PageEntry, type PageId } from './routes';

export type { PageEntry, PageId };

export const PAGES = Object.fromEntries(
  ROUTES.map(({ id, label, parent }) => [id, { id, label, parent }]),
) as Record<PageId, PageEntry>;

export function pageEntry(id: string): PageEntry | undefined {
  return Object.prototype.hasOwnProperty.call(PAGES, id) ? PAGES[id as PageId] : undefined;
}

/** The label of a page id, empty for an id outside the table. */
export function pageLabel(id: string): string {
  return pageEntry(id)?.label ?? '';
}

/** Where the header's back arrow leads from a page. */
export function backTarget(page: string): PageId {
  switch (page) {
    case 'concours-partie':
      return 'concours-edit';
    case 'concours-edit':
    case 'concours-new':
      return 'concours';
    default:
      return 'dashboard';
  }
}

/** The heading of the current page. */
export function pageHeading(page: string, title: string, concoursTitle: string): string {
  if (page === 'concours-partie') return concoursTitle;
  return title !== '' ? title : pageLabel(page);
}

/** A crumb: a page entry, a label with a page, a label with an action, or a label alone. */
export type Crumb =
  | PageEntry
  | { label: string; page: PageId; id?: undefined }
  | { label: string; onClick: () => void; id?: undefined; page?: undefined }
  | { label: string; id?: undefined; page?: undefined; onClick?: undefined };

export type BreadcrumbMode = 'default' | 'replace';

export function isPageEntry(c: Crumb): c is PageEntry {
  return typeof (c as PageEntry).id === 'string' && 'parent' in c && pageEntry((c as PageEntry).id) !== undefined;
}

/** The trail from the root down to the page (empty for an id outside the table). */
export function pageTrail(page: string): PageEntry[] {
  const trail: PageEntry[] = [];
  const seen = new Set<string>();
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
  page: string,
  mode: BreadcrumbMode,
  extras: readonly Crumb[],
  concoursTitle: string,
): { text: string } | { items: Crumb[] } {
  // The dashboard's line holds its greeting and never a trail, not even before the
  // greeting is set: until then it stays empty.
  if (page === 'dashboard' && mode === 'default') return { text: '' };
  let trail: Crumb[] = pageTrail(page);
  if (page === 'concours-partie') trail = trail.filter((c) => !(isPageEntry(c) && c.id === 'concours-edit'));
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
  if ('page' in c && c.page) return () => setPage(c.page as PageId);
  if ('onClick' in c && typeof c.onClick === 'function') return c.onClick;
  return null;
}
