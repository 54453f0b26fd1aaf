import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import type { PageEntry, PageId } from './pageIds';

/** A crumb: a page entry, a label with a page, a label with an action, or a label alone. */
export type Crumb =
  | PageEntry
  | { label: string; page: PageId; id?: undefined }
  | { label: string; onClick: () => void; id?: undefined; page?: undefined }
  | { label: string; id?: undefined; page?: undefined; onClick?: undefined };

export type BreadcrumbMode = 'default' | 'replace';

export interface BreadcrumbsState {
  extras: Crumb[];
  mode: BreadcrumbMode;
  setExtras: (extras: Crumb[]) => void;
  clearExtras: () => void;
  setMode: (mode: BreadcrumbMode) => void;
  setCustomText: (text: string) => void;
  reset: () => void;
}

const BreadcrumbsContext = createContext<BreadcrumbsState | null>(null);

export function BreadcrumbsProvider({ children }: { children: ReactNode }) {
  const [extras, setExtras] = useState<Crumb[]>([]);
  const [mode, setMode] = useState<BreadcrumbMode>('default');
  const clearExtras = useCallback(() => setExtras([]), []);
  const setCustomText = useCallback((text: string) => {
    setMode('replace');
    setExtras([{ label: text }]);
  }, []);
  const reset = useCallback(() => {
    setMode('default');
    setExtras([]);
  }, []);
  const value = useMemo(
    () => ({ extras, mode, setExtras, clearExtras, setMode, setCustomText, reset }),
    [extras, mode, clearExtras, setCustomText, reset],
  );
  return <BreadcrumbsContext.Provider value={value}>{children}</BreadcrumbsContext.Provider>;
}

export function useBreadcrumbs(): BreadcrumbsState {
  const ctx = useContext(BreadcrumbsContext);
  if (!ctx) throw new Error('useBreadcrumbs must be used inside <BreadcrumbsProvider>');
  return ctx;
}
