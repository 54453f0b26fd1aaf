import { useId, useState } from 'react';
import { readScore } from './scores';

export interface ScoreFieldProps {
  label: string;
  stored: number | null;
  disabled: boolean;
  /** The table's saves are under way or its tables are not read again yet. */
  busy: boolean;
  /** Why the latest text typed here is not stored, or null (the card holds it: its height depends on it). */
  hint: string | null;
  /** The text typed cannot be read as a score, and why (null: it can). */
  onRefused: (hint: string | null) => void;
  onScore: (value: number | null) => void;
}

const splitAtFirstSpace = (text: string): [string, string] => {
  const at = text.indexOf(' ');
  return at < 0 ? [text, ''] : [text.slice(0, at), text.slice(at + 1)];
};

/**
 * One side's score. What is typed shows at once and stays while the field has the
 * focus or its table's saves are under way, so a reading of the tables that answers
 * late never puts an older score back under the user's fingers; it also stays, with
 * its hint, while it is refused or not stored.
 */
export function ScoreField({
  label,
  stored,
  disabled,
  busy,
  hint,
  onRefused,
  onScore,
}: ScoreFieldProps) {
  const id = useId();
  const [word, numbers] = splitAtFirstSpace(label);
  const [draft, setDraft] = useState<string | null>(null);
  const [focused, setFocused] = useState(false);

  // Once the field is left and its table's saves are over, the stored score shows again;
  // a text refused or not stored stays with its hint until it is mended.
  if (draft !== null && hint === null && !focused && !busy) setDraft(null);

  return (
    <div className="flex min-w-0 flex-col gap-0.5">
      <div className="flex flex-col items-start gap-1">
        {/* Wraps where the side does not fit beside the other one, before its numbers,
            which stay together ("Participants" over "13 et 2 :"). */}
        <label htmlFor={id} className="max-w-full text-sm [overflow-wrap:anywhere]">
          {word} <span className="whitespace-nowrap">{numbers} :</span>
        </label>
        <input
          id={id}
          type="number"
          disabled={disabled}
          value={draft ?? (stored === null ? '' : String(stored))}
          aria-invalid={hint !== null}
          aria-describedby={hint ? `${id}-hint` : undefined}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          // A wheel turn over a focused number field would change the score.
          onWheel={(e) => e.currentTarget.blur()}
          // Every edit comes as an input event, also those the field cannot read as a
          // number (its value then stays empty), which the change event skips.
          onInput={(e) => {
            if (disabled) return;
            const field = e.currentTarget;
            setDraft(field.value);
            const reading = readScore(field.value, field.validity?.badInput ?? false);
            onRefused(reading.hint);
            onScore(reading.value);
          }}
          onChange={() => {}}
          className={`w-full max-w-32 rounded border bg-white px-2 py-1 text-sm [appearance:textfield] disabled:cursor-not-allowed disabled:bg-gray-100 disabled:text-gray-400 [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none ${
            hint ? 'border-red-500' : 'border-gray-300'
          }`}
        />
      </div>
      {hint && (
        <p id={`${id}-hint`} role="alert" className="text-xs text-red-700">
          {hint}
        </p>
      )}
    </div>
  );
}
