export type ThemeName = 'default' | 'blue' | 'red' | 'purple' | 'gold';

/** The palettes in the order the selector lists them. */
export const THEMES: ReadonlyArray<{ id: ThemeName; label: string }> = [
  { id: 'default', label: 'Par défaut' },
  { id: 'blue', label: 'Bleu' },
  { id: 'red', label: 'Rouge' },
  { id: 'purple', label: 'Violet' },
  { id: 'gold', label: 'Or' },
];

export const THEME_STORAGE_KEY = 'theme';

/**
 * Puts a theme value on the document. Any non-empty value other than "default" is set
 * as it is (an unknown name matches no palette, so the default one shows).
 */
export function applyTheme(
  value: string | null | undefined,
  root: HTMLElement = document.documentElement,
): void {
  if (typeof value === 'string' && value !== '' && value !== 'default') {
    root.setAttribute('data-theme', value);
  } else {
    root.removeAttribute('data-theme');
  }
}
