import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

import { host } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import { applyTheme, THEMES } from './theme';
import { SettingsPage } from './SettingsPage';

const root = document.documentElement;

beforeEach(() => {
  host.reset();
  localStorage.clear();
  root.removeAttribute('data-theme');
});
afterEach(() => vi.restoreAllMocks());

describe('theme application rule', () => {
  it.each([
    ['blue', 'blue'],
    ['gold', 'gold'],
    ['inconnu', 'inconnu'],
    ['default', null],
    ['', null],
    [null, null],
    [undefined, null],
  ])('%s gives data-theme %s', (value, attr) => {
    root.setAttribute('data-theme', 'red');
    applyTheme(value);
    expect(root.getAttribute('data-theme')).toBe(attr);
  });
});

describe('pre-theme script of the page document', () => {
  const html = readFileSync(join(process.cwd(), 'index.html'), 'utf8');
  const head = html.slice(0, html.indexOf('</head>'));
  const inline = /<script>([\s\S]*?)<\/script>/.exec(head)?.[1] ?? '';
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the page's own inline script, run as the web view runs it
  const run = () => new Function(inline)();

  it('comes after the title and before the page code', () => {
    const at = (s: string) => head.indexOf(s);
    expect(inline).not.toBe('');
    expect(at('<title>Concours de belote</title>')).toBeLessThan(at('<script>'));
    expect(at('<script>')).toBeLessThan(at('type="module"'));
    expect(head).not.toMatch(/<link[^>]*stylesheet[\s\S]*<script>/);
  });

  it.each([
    ['purple', 'purple'],
    ['default', null],
    ['', null],
  ])('storage %s gives data-theme %s', (stored, attr) => {
    localStorage.setItem('theme', stored);
    run();
    expect(root.getAttribute('data-theme')).toBe(attr);
  });

  it.each([
    ['splash', 'splash'],
    ['main', null],
    ['ecran-salle', null],
  ])('in the window %s, the document marks the window as %s', (label, mark) => {
    root.removeAttribute('data-window');
    host.label = label;
    run();
    expect(root.getAttribute('data-window')).toBe(mark);
    root.removeAttribute('data-window');
  });

  it('nothing stored, or storage unavailable, leaves the default palette', () => {
    run();
    expect(root.hasAttribute('data-theme')).toBe(false);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(run).not.toThrow();
    expect(root.hasAttribute('data-theme')).toBe(false);
  });
});

describe('palettes of the style sheet', () => {
  const css = readFileSync(join(process.cwd(), 'assets/styles.css'), 'utf8');
  const block = (selector: string) => {
    const start = css.indexOf(selector);
    return css.slice(start, css.indexOf('}', start));
  };
  const token = (b: string, name: string) =>
    new RegExp(`--color-${name}:\\s*([^;]+);`).exec(b)?.[1];

  it.each([
    [
      '@theme static {',
      ['oklch(52.344% .13464 144.188)', 'oklch(42.54% .1159 144.31)', 'oklch(78.74% .1465 123.64)'],
    ],
    [':root[data-theme="blue"]', ['oklch(60% .12 220)', 'oklch(50% .1 220)', 'oklch(70% .06 220)']],
    [':root[data-theme="red"]', ['oklch(45% .14 25)', 'oklch(38% .12 25)', 'oklch(62% .08 25)']],
    [
      ':root[data-theme="purple"]',
      ['oklch(60% .16 300)', 'oklch(50% .13 300)', 'oklch(78% .1 300)'],
    ],
    [':root[data-theme="gold"]', ['oklch(68% .14 95)', 'oklch(58% .12 95)', 'oklch(82% .08 95)']],
  ])('%s', (selector, [primary, secondary, tertiary]) => {
    const b = block(selector);
    expect([token(b, 'primary'), token(b, 'secondary'), token(b, 'tertiary')]).toEqual([
      primary,
      secondary,
      tertiary,
    ]);
    if (selector.startsWith(':root')) expect(b).not.toMatch(/--color-(accent|text|background)/);
  });

  it('the shared tokens are defined once with the default palette', () => {
    const b = block('@theme static {');
    expect(token(b, 'accent')).toBe('oklch(55.75% .1512 22.42)');
    expect(token(b, 'accent-hover')).toBe('oklch(45% .1512 22.42)');
    expect(token(b, 'text')).toBe('oklch(31.54% .0297 260.53)');
    expect(token(b, 'background')).toBe('oklch(97.02% 0 0)');
  });
});

describe('settings page', () => {
  function serve(stored: string | Error) {
    host.handle('get_setting_command', () => {
      if (stored instanceof Error) throw 'Erreur base de données: disk I/O error';
      return stored;
    });
    host.handle('set_setting_command', () => null);
  }
  const select = () =>
    screen.getByRole<HTMLSelectElement>('combobox', { name: 'Thème de l’application :' });
  const saves = () => host.invoked('set_setting_command').map((c) => c.args);

  it('lists the five themes and shows the stored one and the version', async () => {
    serve('red');
    renderInFrame(<SettingsPage />);
    expect(screen.getByText('Chargement...')).toBeInTheDocument();
    await waitFor(() => expect(select().value).toBe('red'));
    expect(Array.from(select().options).map((o) => o.textContent)).toEqual(
      THEMES.map((t) => t.label),
    );
    expect(Array.from(select().options).map((o) => o.value)).toEqual([
      'default',
      'blue',
      'red',
      'purple',
      'gold',
    ]);
    expect(screen.getByText('Version :').parentElement).toHaveTextContent('Version : 1.2.3');
    expect(host.invoked()[0]).toEqual({
      cmd: 'get_setting_command',
      args: { code: 'theme', default: 'default' },
    });
  });

  it('a choice goes to local storage, the document and the stored setting', async () => {
    const user = userEvent.setup();
    serve('default');
    renderInFrame(<SettingsPage />);
    await waitFor(() => expect(select().value).toBe('default'));

    await user.selectOptions(select(), 'Bleu');
    expect(localStorage.getItem('theme')).toBe('blue');
    expect(root.getAttribute('data-theme')).toBe('blue');
    expect(select().value).toBe('blue');

    await user.selectOptions(select(), 'Par défaut');
    expect(localStorage.getItem('theme')).toBe('default');
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(saves()).toEqual([
      { code: 'theme', value: 'blue', settingType: 'enum' },
      { code: 'theme', value: 'default', settingType: 'enum' },
    ]);
  });

  it('choosing the option already selected saves nothing', async () => {
    const user = userEvent.setup();
    serve('gold');
    renderInFrame(<SettingsPage />);
    await waitFor(() => expect(select().value).toBe('gold'));
    await user.selectOptions(select(), 'Or');
    expect(saves()).toEqual([]);
    expect(localStorage.getItem('theme')).toBeNull();
  });

  it.each([
    ['a value outside the list', 'turquoise'],
    ['a failed read', new Error('read')],
  ])('%s shows "Par défaut"', async (_name, stored) => {
    serve(stored);
    renderInFrame(<SettingsPage />);
    await waitFor(() => expect(screen.queryByText('Chargement...')).toBeNull());
    expect(select().value).toBe('default');
  });

  it('a failed save keeps the palette on the page and in local storage, without a message', async () => {
    const user = userEvent.setup();
    serve('default');
    host.handle('set_setting_command', () => {
      throw 'Erreur base de données: database is locked';
    });
    renderInFrame(<SettingsPage />);
    await waitFor(() => expect(select().value).toBe('default'));
    await user.selectOptions(select(), 'Violet');
    expect(root.getAttribute('data-theme')).toBe('purple');
    expect(localStorage.getItem('theme')).toBe('purple');
    expect(screen.queryByText(/Erreur/)).toBeNull();
  });

  it('the panels open their addresses with the system', async () => {
    const user = userEvent.setup();
    serve('default');
    renderInFrame(<SettingsPage />);
    await user.click(await screen.findByRole('button', { name: /Signaler un bug/ }));
    await user.click(screen.getByRole('link', { name: /@/ }));
    expect(host.opened[0]).toMatch(/^https:\/\//);
    expect(host.opened[1]).toMatch(/^mailto:[^@]+@[^@]+$/);
  });
});
