import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export interface PageTitleState {
  title: string;
  setTitle: (title: string) => void;
  concoursTitle: string;
  setConcoursTitle: (title: string) => void;
}

const PageTitleContext = createContext<PageTitleState | null>(null);

export function PageTitleProvider({ children }: { children: ReactNode }) {
  const [title, setTitle] = useState('');
  const [concoursTitle, setConcoursTitle] = useState('');
  const value = useMemo(
    () => ({ title, setTitle, concoursTitle, setConcoursTitle }),
    [title, concoursTitle],
  );
  return <PageTitleContext.Provider value={value}>{children}</PageTitleContext.Provider>;
}

export function usePageTitle(): PageTitleState {
  const ctx = useContext(PageTitleContext);
  if (!ctx) throw new Error('usePageTitle must be inside <PageTitleProvider>');
  return ctx;
}
