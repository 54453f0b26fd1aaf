import {
  forwardRef,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type FocusEvent,
  type HTMLAttributes,
  type KeyboardEvent,
  type ReactNode,
  type WheelEvent,
} from 'react';
import { validityText } from './validity';

export interface FloatingInputProps {
  label: string;
  type?: string;
  name?: string;
  value?: string | number;
  required?: boolean;
  disabled?: boolean;
  min?: number | string;
  max?: number | string;
  size?: 'md' | 'sm';
  /** Shown in the empty field while it has the focus (the form of what to type). */
  hint?: string;
  inputMode?: HTMLAttributes<HTMLInputElement>['inputMode'];
  /** The field's own check failed: its French text; the web view's checks still apply. */
  customError?: string | null;
  /** Drawn inside the field, at its right end (a button). */
  trailing?: ReactNode;
  onChange?: (event: ChangeEvent<HTMLInputElement>) => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
  onFocus?: (event: FocusEvent<HTMLInputElement>) => void;
  onWheel?: (event: WheelEvent<HTMLInputElement>) => void;
}

/**
 * Outlined text field whose label floats above the text once there is some. What its
 * constraint check says is French: the check is the web view's, its text would follow the
 * system's language.
 */
export const FloatingInput = forwardRef<HTMLInputElement, FloatingInputProps>(
  function FloatingInput(
    {
      label,
      type = 'text',
      name,
      value,
      required = false,
      disabled = false,
      min,
      max,
      size = 'md',
      hint,
      inputMode,
      customError = null,
      trailing,
      onChange,
      onBlur,
      onKeyDown,
      onFocus,
      onWheel,
    },
    ref,
  ) {
    const id = useId();
    const controlled = value !== undefined;
    const [own, setOwn] = useState('');
    const sm = size === 'sm';
    const input = useRef<HTMLInputElement>(null);
    useImperativeHandle(ref, () => input.current!, []);

    // The field's own text stands while its check fails; any other text is set when the
    // web view's check fails and dropped at the next change.
    const shown = controlled ? value : own;
    useLayoutEffect(() => {
      input.current?.setCustomValidity(customError ?? '');
    }, [customError, shown]);

    return (
      <div className={`floating-label relative w-full ${sm ? 'max-w-[120px]' : ''}`}>
        <input
          ref={input}
          id={id}
          type={type}
          name={name}
          value={shown}
          required={required}
          disabled={disabled}
          min={min}
          max={max}
          inputMode={inputMode}
          // A blank placeholder keeps the label's floating rule; a hint shows only with the focus.
          placeholder={hint ?? ' '}
          onInvalid={(e) => {
            const el = e.currentTarget;
            if (customError === null)
              el.setCustomValidity(validityText(el.validity, { min: el.min, max: el.max }));
          }}
          onInput={(e) => {
            if (customError === null) e.currentTarget.setCustomValidity('');
          }}
          onChange={(e) => {
            if (!controlled) setOwn(e.target.value);
            onChange?.(e);
          }}
          onBlur={onBlur}
          onKeyDown={onKeyDown}
          onFocus={onFocus}
          onWheel={onWheel}
          className={`peer block w-full appearance-none rounded-lg border bg-white text-text placeholder:text-transparent focus:ring-0 focus:placeholder:text-gray-400 disabled:cursor-not-allowed disabled:opacity-60 ${
            sm ? 'px-2 pb-1.5 pt-3 text-xs' : 'px-2.5 pb-2.5 pt-4 text-sm'
          } ${trailing ? 'pr-10' : ''}`}
        />
        <label
          htmlFor={id}
          className={`pointer-events-none absolute start-1 top-2 z-10 origin-[0] -translate-y-4 scale-75 transform bg-white px-2 text-gray-500 duration-300 peer-placeholder-shown:top-1/2 peer-placeholder-shown:-translate-y-1/2 peer-placeholder-shown:scale-100 peer-focus:top-2 peer-focus:-translate-y-4 peer-focus:scale-75 peer-focus:px-2 peer-focus:text-primary ${
            sm ? 'text-xs' : 'ml-3 text-sm peer-focus:ml-5'
          }`}
        >
          {label}
        </label>
        {trailing && <div className="absolute inset-y-0 end-1 flex items-center">{trailing}</div>}
      </div>
    );
  },
);
