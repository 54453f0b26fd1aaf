import type { ReactNode } from 'react';
import { Tooltip } from '@mantine/core';

export interface IconButtonProps {
  /** The button's name for assistive technology, shown as a tooltip when `tooltip` is set. */
  label: string;
  /** The name for assistive technology when it says more than the tooltip ("Exporter Coupe d'hiver"). */
  name?: string;
  tooltip?: boolean;
  pressed?: boolean;
  onClick: () => void;
  className: string;
  children: ReactNode;
}

/** A small button holding only an icon. Its click stays with it (a card around it does not open). */
export function IconButton({
  label,
  name,
  tooltip = false,
  pressed,
  onClick,
  className,
  children,
}: IconButtonProps) {
  const button = (
    <button
      type="button"
      aria-label={name ?? label}
      aria-pressed={pressed}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      className={`flex cursor-pointer items-center justify-center ${className}`}
    >
      {children}
    </button>
  );
  return tooltip ? (
    <Tooltip label={label} withArrow openDelay={300}>
      {button}
    </Tooltip>
  ) : (
    button
  );
}

/** The square white buttons of the toolbars; `active` is the primary-coloured one. */
export const squareButton = (active = false) =>
  `h-9 w-9 rounded-lg border border-gray-300 ${active ? 'bg-primary text-white' : 'bg-white text-gray-500 hover:bg-gray-100'}`;
