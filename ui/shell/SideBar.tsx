import { useEffect, useState, type ComponentType } from 'react';
import { Tooltip } from '@mantine/core';
import { IconHome, IconSettings, IconTrophy, type IconProps } from '@tabler/icons-react';
import { getVersion } from '../lib/bridge';
import { CompactLogo, FullLogo } from './Logos';
import type { PageId } from './pages';

interface Entry {
  id: PageId;
  label: string;
  icon: ComponentType<IconProps>;
}

export const SIDEBAR_ENTRIES: readonly Entry[] = [
  { id: 'dashboard', label: 'Accueil', icon: IconHome },
  { id: 'concours', label: 'Concours', icon: IconTrophy },
  { id: 'settings', label: 'Paramètres', icon: IconSettings },
];

const CONCOURS_PAGES = new Set(['concours', 'concours-new', 'concours-edit', 'concours-partie']);

export function isEntryActive(entry: PageId, page: string): boolean {
  return entry === 'concours' ? CONCOURS_PAGES.has(page) : entry === page;
}

export interface SideBarProps {
  page: string;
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
      {collapsed ? <CompactLogo className="w-12 shrink-0 text-white" /> : <FullLogo className="w-32 shrink-0 text-white" />}

      <nav className="flex w-full flex-col gap-2">
        {SIDEBAR_ENTRIES.map(({ id, label, icon: Icon }) => {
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

      {!collapsed && <footer className="mt-auto text-center text-xs text-gray-300"> v {version}</footer>}
    </aside>
  );
}
