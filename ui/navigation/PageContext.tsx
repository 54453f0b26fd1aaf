import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { PageId } from './pageIds';

export interface PageState {
  page: PageId;
  setPage: (page: PageId) => void;
  editingConcoursId: number | null;
  setEditingConcoursId: (id: number) => void;
}

const PageContext = createContext<PageState | null>(null);

export function PageProvider({ children }: { children: ReactNode }) {
  const [page, setPage] = useState<PageId>('dashboard');
  const [editingConcoursId, setEditingConcoursId] = useState<number | null>(null);
  const value = useMemo(
    () => ({ page, setPage, editingConcoursId, setEditingConcoursId }),
    [page, editingConcoursId],
  );
  return <PageContext.Provider value={value}>{children}</PageContext.Provider>;
}

export function usePage(): PageState {
  const ctx = useContext(PageContext);
  if (!ctx) throw new Error('usePage must be used inside <PageProvider>');
  return ctx;
}
