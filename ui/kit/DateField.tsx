// A calendar day typed in French order (14062025, 14/06/2025, 14/6/2025) or picked in a
// calendar; the form receives the year-month-day text.
import { useRef, useState, type KeyboardEvent } from 'react';
import { Popover } from '@mantine/core';
import { IconCalendar, IconChevronLeft, IconChevronRight } from '@tabler/icons-react';
import { FloatingInput } from './FloatingInput';
import { dayParts, frenchDateText, isoDay, monthWeeks, parseFrenchDate } from './frenchDate';

export const IMPOSSIBLE_DATE =
  'Date invalide : saisissez le jour, le mois et l’année, par exemple 14/06/2025.';

export interface DateFieldProps {
  label: string;
  name?: string;
  required?: boolean;
  /** The day as year-month-day text; empty while none is typed in full. */
  value: string;
  onChange: (value: string) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
}

const WEEKDAYS = ['lu', 'ma', 'me', 'je', 've', 'sa', 'di'];
const monthTitle = new Intl.DateTimeFormat('fr-FR', { month: 'long', year: 'numeric' });
const dayName = new Intl.DateTimeFormat('fr-FR', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});
const localDay = (year: number, month: number, day: number) => {
  const d = new Date(2000, 0, 1);
  d.setFullYear(year, month - 1, day);
  return d;
};

function Calendar({ selected, onPick }: { selected: string; onPick: (iso: string) => void }) {
  const today = new Date();
  const start = dayParts(selected) ?? { year: today.getFullYear(), month: today.getMonth() + 1 };
  const [shown, setShown] = useState({ year: start.year, month: start.month });
  const step = (by: number) =>
    setShown(({ year, month }) => {
      const m = month - 1 + by;
      return { year: year + Math.floor(m / 12), month: (((m % 12) + 12) % 12) + 1 };
    });
  const nav = 'flex h-8 w-8 cursor-pointer items-center justify-center rounded hover:bg-gray-100';
  return (
    <div className="flex flex-col gap-2 p-1 text-sm text-text">
      <div className="flex items-center justify-between">
        <button type="button" aria-label="Mois précédent" className={nav} onClick={() => step(-1)}>
          <IconChevronLeft size={16} />
        </button>
        <span className="font-medium">
          {monthTitle.format(localDay(shown.year, shown.month, 1))}
        </span>
        <button type="button" aria-label="Mois suivant" className={nav} onClick={() => step(1)}>
          <IconChevronRight size={16} />
        </button>
      </div>
      <table>
        <thead>
          <tr>
            {WEEKDAYS.map((d) => (
              <th key={d} className="h-7 w-8 text-xs font-normal text-gray-500">
                {d}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {monthWeeks(shown.year, shown.month).map((week, w) => (
            <tr key={w}>
              {week.map((day, i) => {
                const iso = day === null ? null : isoDay(shown.year, shown.month, day);
                return (
                  <td key={i} className="p-0 text-center">
                    {iso !== null && day !== null && (
                      <button
                        type="button"
                        aria-label={dayName.format(localDay(shown.year, shown.month, day))}
                        aria-pressed={iso === selected}
                        onClick={() => onPick(iso)}
                        className={`h-8 w-8 cursor-pointer rounded ${iso === selected ? 'bg-primary text-white' : 'hover:bg-gray-100'}`}
                      >
                        {day}
                      </button>
                    )}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/**
 * A text field for a day, with a calendar button. A text that is no day (31/02/2025, or
 * incomplete) gives the form no day and fails the field's check with a French text.
 */
export function DateField({
  label,
  name,
  required = false,
  value,
  onChange,
  onKeyDown,
}: DateFieldProps) {
  const [text, setText] = useState(() => frenchDateText(value));
  const [open, setOpen] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  // A day given from outside replaces the text, unless the text already says it.
  const [given, setGiven] = useState(value);
  if (value !== given) {
    setGiven(value);
    if (parseFrenchDate(text) !== (value || null)) setText(frenchDateText(value));
  }

  const type = (t: string) => {
    setText(t);
    onChange(parseFrenchDate(t) ?? '');
  };
  const error = text.trim() !== '' && parseFrenchDate(text) === null ? IMPOSSIBLE_DATE : null;

  return (
    <FloatingInput
      ref={field}
      label={label}
      name={name}
      required={required}
      value={text}
      hint="jj/mm/aaaa"
      inputMode="numeric"
      customError={error}
      onChange={(e) => type(e.target.value)}
      // A day typed in full reads as 14/06/2025 once the field is left.
      onBlur={() => {
        const day = parseFrenchDate(text);
        if (day) setText(frenchDateText(day));
      }}
      onKeyDown={onKeyDown}
      trailing={
        <Popover
          opened={open}
          onChange={setOpen}
          position="bottom-end"
          shadow="md"
          withinPortal
          trapFocus
          returnFocus
        >
          <Popover.Target>
            <button
              type="button"
              aria-label="Choisir dans le calendrier"
              onClick={() => setOpen((o) => !o)}
              className="flex h-8 w-8 cursor-pointer items-center justify-center rounded text-gray-500 hover:bg-gray-100 hover:text-primary"
            >
              <IconCalendar size={18} />
            </button>
          </Popover.Target>
          <Popover.Dropdown>
            <Calendar
              selected={parseFrenchDate(text) ?? ''}
              onPick={(iso) => {
                type(frenchDateText(iso));
                setOpen(false);
                field.current?.focus();
              }}
            />
          </Popover.Dropdown>
        </Popover>
      }
    />
  );
}
