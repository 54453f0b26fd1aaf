import type { ReactNode } from 'react';

export interface OptionCardOption<T extends string = string> {
  id: T;
  label: string;
  description?: string;
  icon?: ReactNode;
}

export function OptionCard({
  option,
  active,
  onClick,
}: {
  option: OptionCardOption;
  active: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`flex w-full cursor-pointer flex-col items-center justify-center gap-2 rounded-lg border p-4 text-center transition-colors ${
        active
          ? 'border-primary bg-primary/10 font-semibold text-primary shadow-sm'
          : 'border-gray-300 bg-gray-50 text-gray-600 hover:bg-gray-100'
      }`}
    >
      {option.icon}
      <span className={`text-base ${active ? 'font-semibold' : 'font-medium'}`}>
        {option.label}
      </span>
      {option.description && (
        <span className="text-sm font-normal leading-tight text-gray-500">
          {option.description}
        </span>
      )}
    </button>
  );
}

export interface OptionCardGroupProps<T extends string = string> {
  options: ReadonlyArray<OptionCardOption<T>>;
  value: T | null | undefined;
  onChange: (id: T) => void;
  columns?: 2 | 3 | 4;
}

/** A grid of choice cards, one of which is the current value. */
export function OptionCardGroup<T extends string = string>({
  options,
  value,
  onChange,
  columns = 2,
}: OptionCardGroupProps<T>) {
  return (
    <div className={`option-card-grid cols-${columns}`}>
      {options.map((o) => (
        <OptionCard key={o.id} option={o} active={o.id === value} onClick={() => onChange(o.id)} />
      ))}
    </div>
  );
}
