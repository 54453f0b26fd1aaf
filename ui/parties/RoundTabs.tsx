import { IconDots } from '@tabler/icons-react';
import type { Partie } from '../lib/records';
import { allFinished, lastFinishedNumero, RESULTS, roundPillEnabled, type Tab } from './rounds';

function Pill({
  label,
  selected,
  enabled,
  onClick,
}: {
  label: string;
  selected: boolean;
  enabled: boolean;
  onClick: () => void;
}) {
  const look = selected
    ? 'border-primary bg-primary text-white'
    : `border-gray-300 bg-white text-text ${enabled ? 'hover:bg-secondary hover:text-white' : ''}`;
  return (
    <button
      type="button"
      disabled={!enabled}
      aria-pressed={selected}
      onClick={onClick}
      className={`shrink-0 cursor-pointer whitespace-nowrap rounded-full border px-4 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-20 ${look}`}
    >
      {label}
    </button>
  );
}

/** One pill per round (the list sorted by numero), then the results' pill. */
export function RoundTabs({
  parties,
  tab,
  onChoose,
}: {
  parties: readonly Partie[];
  tab: Tab;
  onChoose: (tab: Tab) => void;
}) {
  const lastFinished = lastFinishedNumero(parties);
  return (
    <div
      className="no-scrollbar flex items-center gap-2 overflow-x-auto"
      role="toolbar"
      aria-label="Parties"
    >
      {parties.map((p) => (
        <Pill
          key={p.id}
          label={`Partie ${p.numero}`}
          selected={tab === p.numero}
          enabled={roundPillEnabled(p, lastFinished)}
          onClick={() => onChoose(p.numero)}
        />
      ))}
      <IconDots size={20} className="shrink-0 text-gray-400" aria-hidden />
      <Pill
        label="Résultats"
        selected={tab === RESULTS}
        enabled={allFinished(parties)}
        onClick={() => onChoose(RESULTS)}
      />
    </div>
  );
}
