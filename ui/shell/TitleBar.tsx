import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import {
  IconChevronLeft,
  IconChevronRight,
  IconMenu2,
  IconMinus,
  IconSquares,
  IconAppWindow,
  IconX,
} from '@tabler/icons-react';
import { availableMonitors, thisWindow, primaryMonitor, type Monitor } from '../lib/bridge';
import { ScreenPicker } from './ScreenPicker';

export interface TitleBarProps {
  variant?: 'main' | 'salle';
  collapsed?: boolean;
  onToggleCollapsed?: () => void;
  onOpenMobile?: () => void;
  isMax?: boolean;
  screenDropdownOpen?: boolean;
  onAfterScreenChange?: () => void;
}

export async function toggleMaximize(): Promise<void> {
  const win = thisWindow();
  if (await win.isMaximized()) await win.unmaximize();
  else await win.maximize();
}

function BarButton({
  label,
  onClick,
  danger = false,
  className = '',
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      className={`flex h-10 w-10 shrink-0 cursor-pointer items-center justify-center text-white transition-colors ${
        danger ? 'hover:bg-accent' : 'hover:bg-secondary'
      } ${className}`}
    >
      {children}
    </button>
  );
}

// Failed window operations are not reported: the window simply stays as it is.
function ignore(p: Promise<unknown>) {
  p.catch(() => {});
}

export function TitleBar({
  variant = 'main',
  collapsed = false,
  onToggleCollapsed,
  onOpenMobile,
  isMax = false,
  screenDropdownOpen = false,
  onAfterScreenChange,
}: TitleBarProps) {
  const [monitors, setMonitors] = useState<Monitor[]>([]);
  const [primary, setPrimary] = useState<Monitor | null>(null);

  useEffect(() => {
    // Unreported failures: the screen list then stays empty.
    availableMonitors().then(setMonitors, () => {});
    primaryMonitor().then(setPrimary, () => {});
  }, []);

  const onDragAreaMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (variant !== 'main' || e.button !== 0) return;
    if (e.detail >= 2) ignore(toggleMaximize());
    else ignore(thisWindow().startDragging());
  };

  return (
    <div className="flex h-10 shrink-0 select-none items-stretch border-b border-white/10 bg-primary text-white">
      {variant === 'main' && (
        <>
          <BarButton label="Menu" onClick={() => onOpenMobile?.()} className="md:hidden">
            <IconMenu2 size={16} />
          </BarButton>
          <BarButton
            label={collapsed ? 'Déplier le menu' : 'Replier le menu'}
            onClick={() => onToggleCollapsed?.()}
            className="hidden border-r border-white/10 md:flex"
          >
            {collapsed ? <IconChevronRight size={16} /> : <IconChevronLeft size={16} />}
          </BarButton>
        </>
      )}

      <div
        data-testid="titlebar-drag"
        className="min-w-0 flex-1"
        onMouseDown={onDragAreaMouseDown}
      />

      {variant === 'salle' && screenDropdownOpen && (
        <>
          <ScreenPicker
            monitors={monitors}
            primary={primary}
            onAfterScreenChange={onAfterScreenChange}
          />
          <div className="w-10 shrink-0" />
        </>
      )}

      <BarButton label="Réduire" onClick={() => ignore(thisWindow().minimize())}>
        <IconMinus size={16} />
      </BarButton>
      {variant === 'main' && (
        <BarButton
          label={isMax ? 'Restaurer' : 'Agrandir'}
          onClick={() => ignore(toggleMaximize())}
        >
          {isMax ? (
            <IconSquares size={16} data-testid="icon-restore" />
          ) : (
            <IconAppWindow size={16} data-testid="icon-maximize" />
          )}
        </BarButton>
      )}
      <BarButton label="Fermer" danger onClick={() => ignore(thisWindow().close())}>
        <IconX size={16} />
      </BarButton>
    </div>
  );
}
