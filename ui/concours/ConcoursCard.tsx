import { IconCircleArrowDownFilled, IconTrashFilled } from '@tabler/icons-react';
import type { Concours } from '../lib/records';
import { IconButton } from '../kit/IconButton';
import { shortDateText } from './rules';

const CARD_BUTTON = 'rounded p-1 hover:bg-gray-100';

interface ConcoursCardProps {
  concours: Concours;
  onOpen: () => void;
  onExport: () => void;
  onRemove: () => void;
}

/** One tournament of the list: a click (or Enter, Space) outside its buttons opens it. */
export function ConcoursCard({ concours: c, onOpen, onExport, onRemove }: ConcoursCardProps) {
  return (
    <li
      data-concours-id={c.id}
      onClick={onOpen}
      // Reached with Tab and opened with Enter or Space, as the dashboard's count card.
      tabIndex={0}
      aria-label={c.nom}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        onOpen();
      }}
      className="flex cursor-pointer flex-col gap-1 rounded-lg border border-gray-200 bg-white p-4 shadow-card transition-shadow hover:shadow-md focus-visible:outline-2 focus-visible:outline-primary"
    >
      <div className="flex items-start justify-between gap-2">
        <h3 className="min-w-0 break-words text-lg font-bold text-gray-800">{c.nom}</h3>
        <div className="flex shrink-0 items-center gap-1">
          <IconButton
            label="Exporter"
            name={`Exporter ${c.nom}`}
            tooltip
            onClick={onExport}
            className={CARD_BUTTON}
          >
            <IconCircleArrowDownFilled size={22} style={{ color: 'var(--color-primary)' }} />
          </IconButton>
          <IconButton
            label="Supprimer"
            name={`Supprimer ${c.nom}`}
            onClick={onRemove}
            className={CARD_BUTTON}
          >
            <IconTrashFilled size={22} style={{ color: 'var(--color-accent)' }} />
          </IconButton>
        </div>
      </div>
      <p className="break-words text-sm text-gray-600">{c.lieu ? c.lieu : 'Lieu non défini'}</p>
      <p className="text-sm text-gray-500">{shortDateText(c.date)}</p>
    </li>
  );
}
