import { forwardRef, useId, useState, type ChangeEvent, type FocusEvent, type KeyboardEvent, type WheelEvent } from 'react';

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
  onChange?: (event: ChangeEvent<HTMLInputElement>) => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
  onFocus?: (event: FocusEvent<HTMLInputElement>) => void;
  onWheel?: (event: WheelEvent<HTMLInputElement>) => void;
}

/** Outlined text field whose label floats above the text once there is some. */
export const FloatingInput = forwardRef<HTMLInputElement, FloatingInputProps>(function FloatingInput(
  { label, type = 'text', name, value, required = false, disabled = false, min, max, size = 'md', onChange, onBlur, onKeyDown, onFocus, onWheel },
  ref,
) {
  const id = useId();
  const controlled = value !== undefined;
  const [own, setOwn] = useState('');
  const sm = size === 'sm';

  return (
    <div className={`floating-label relative w-full ${sm ? 'max-w-[120px]' : ''}`}>
      <input
        ref={ref}
        id={id}
        type={type}
        name={name}
        value={controlled ? value : own}
        required={required}
        disabled={disabled}
        min={min}
        max={max}
        placeholder=" "
        onChange={(e) => {
          if (!controlled) setOwn(e.target.value);
          onChange?.(e);
        }}
        onBlur={onBlur}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onWheel={onWheel}
        className={`peer block w-full appearance-none rounded-lg border bg-white text-text focus:ring-0 disabled:cursor-not-allowed disabled:opacity-60 ${
          sm ? 'px-2 pb-1.5 pt-3 text-xs' : 'px-2.5 pb-2.5 pt-4 text-sm'
        }`}
      />
      <label
        htmlFor={id}
        className={`pointer-events-none absolute start-1 top-2 z-10 origin-[0] -translate-y-4 scale-75 transform bg-white px-2 text-gray-500 duration-300 peer-placeholder-shown:top-1/2 peer-placeholder-shown:-translate-y-1/2 peer-placeholder-shown:scale-100 peer-focus:top-2 peer-focus:-translate-y-4 peer-focus:scale-75 peer-focus:px-2 peer-focus:text-primary ${
          sm ? 'text-xs' : 'ml-3 text-sm peer-focus:ml-5'
        }`}
      >
        {label}
      </label>
    </div>
  );
});
