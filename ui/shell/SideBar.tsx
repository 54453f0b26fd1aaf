import { useEffect, useState } from 'react';
import { Tooltip } from '@mantine/core';
import { getVersion } from '../lib/bridge';
import { CompactLogo, FullLogo } from '../kit/Logos';
import type { PageId } from '../navigation/pageIds';
import { PAGES, pageTrail } from './pages';
import { ROUTES } from './routes';

const ENTRIES = (Object.keys(ROUTES) as PageId[]).flatMap((id) => {
  const icon = ROUTES[id].menuIcon;
  return icon ? [{ id, icon }] : [];
});

/** An entry is active on its own page and, but for the root's, on every page below it. */
export function isEntryActive(entry: PageId, page: PageId): boolean {
  return (
    entry === page || (PAGES[entry].parent !== null && pageTrail(page).some((p) => p.id === entry))
  );
}

export interface SideBarProps {
  page: PageId;
  setPage: (page: PageId) => void;
  collapsed?: boolean;
  onNavigate?: () => void;
}

export function SideBar({ page, setPage, collapsed = false, onNavigate }: SideBarProps) {
  const [version, setVersion] = useState('');
  useEffect(() => {
    getVersion().then(setVersion, () => {}); // without an answer the footer shows no version
  }, []);

  return (
    <aside
      aria-label="Menu principal"
      className={`flex h-full shrink-0 flex-col items-center gap-10 overflow-hidden border-r border-white/10 bg-primary px-3 py-6 text-white transition-[width] duration-300 ${
        collapsed ? 'w-16' : 'w-64'
      }`}
    >
      {collapsed ? (
        <CompactLogo className="w-12 shrink-0 text-white" />
      ) : (
        <FullLogo className="w-32 shrink-0 text-white" />
      )}

      <nav className="flex w-full flex-col gap-2">
        {ENTRIES.map(({ id, icon: Icon }) => {
          const { label } = PAGES[id];
          const active = isEntryActive(id, page);
          return (
            <Tooltip key={id} label={label} position="right" withArrow openDelay={300}>
              <button
                type="button"
                aria-current={active ? 'page' : undefined}
                onClick={() => {
                  setPage(id);
                  onNavigate?.();
                }}
                className={`flex w-full cursor-pointer items-center rounded-lg p-3 text-sm transition-colors ${
                  collapsed ? 'justify-center' : 'gap-4'
                } ${active ? 'bg-secondary text-white' : 'text-white/80 hover:bg-secondary/50'}`}
              >
                <Icon size={16} className="shrink-0" aria-hidden />
                {!collapsed && <span className="truncate">{label}</span>}
                {collapsed && <span className="sr-only">{label}</span>}
              </button>
            </Tooltip>
          );
        })}
      </nav>

      {!collapsed && (
        <footer className="mt-auto text-center text-xs text-gray-300"> v {version}</footer>
      )}
    </aside>
  );
}
