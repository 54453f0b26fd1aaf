import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';

import { host, isListening, windowOpsOf } from '../test/fakeTransport';
import { BreadcrumbsProvider } from '../navigation/BreadcrumbsContext';
import { PageProvider } from '../navigation/PageContext';
import { WindowRoot } from './WindowRoot';
import type { PageId } from '../navigation/pageIds';
import { pageFor } from './routes';

function renderRoot() {
  return render(
    <PageProvider>
      <BreadcrumbsProvider>
        <WindowRoot />
      </BreadcrumbsProvider>
    </PageProvider>,
  );
}

const root = document.documentElement;

beforeEach(() => {
  host.reset();
  root.removeAttribute('data-theme');
  host.handle('get_setting_command', () => 'default');
});
afterEach(() => vi.restoreAllMocks());

describe('window root', () => {
  it.each([
    ['splash', 'Vérification des mises à jour…'],
    ['main', 'Accueil'],
    ['anything-else', 'Accueil'],
  ])('the label %s picks its page', async (label, text) => {
    host.label = label;
    renderRoot();
    expect((await screen.findAllByText(text)).length).toBeGreaterThan(0);
    // The splash's sequence runs on after the test (it opens main 3 s later): let it end
    // here rather than act on the windows of a later test.
    if (label === 'splash')
      await waitFor(() => expect(windowOpsOf('splash')).toContain('close'), { timeout: 10000 });
  });

  it('the hall window shows its own page without the frame', async () => {
    host.label = 'ecran-salle';
    renderRoot();
    expect(await screen.findByRole('button', { name: 'Fermer' })).toBeInTheDocument();
    expect(screen.queryByRole('complementary', { name: 'Menu principal' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Agrandir' })).toBeNull();
  });

  it.each([
    ['red', 'red'],
    ['pas-un-theme', 'pas-un-theme'],
    ['default', null],
    ['', null],
  ])('applies the stored theme %s', async (stored, attr) => {
    root.setAttribute('data-theme', 'gold'); // what the pre-theme script may have set
    host.handle('get_setting_command', () => stored);
    renderRoot();
    await waitFor(() => expect(root.getAttribute('data-theme')).toBe(attr));
    expect(host.invoked('get_setting_command')).toContainEqual({
      cmd: 'get_setting_command',
      args: { code: 'theme', default: 'default' },
    });
  });

  it('a failed theme read keeps what the document had', async () => {
    root.setAttribute('data-theme', 'gold');
    host.handle('get_setting_command', () => {
      throw 'Erreur base de données: locked';
    });
    renderRoot();
    await screen.findAllByText('Accueil');
    expect(root.getAttribute('data-theme')).toBe('gold');
  });

  it('cancels the context menu and forces the light scheme', async () => {
    root.classList.add('dark');
    renderRoot();
    await screen.findAllByText('Accueil');
    expect(root.classList.contains('dark')).toBe(false);
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
  });

  it('a page loaded on first use shows in the page area', async () => {
    renderRoot();
    fireEvent.click(await screen.findByRole('button', { name: 'Concours' }));
    expect(await screen.findByText('Tous les concours')).toBeInTheDocument();
  });

  it.each([
    ['concours-edit', null, false],
    ['concours-partie', null, false],
    ['concours-edit', 4, true],
    ['concours-partie', 4, true],
    ['inconnue', 4, false],
    ['settings', null, true],
  ])('page %s with tournament %s shows a page: %s', (page, id, shown) => {
    // An id outside the table cannot be typed, but the frame still shows nothing for one.
    expect(pageFor(page as PageId, id) !== null).toBe(shown);
  });
});

describe('closing the main window', () => {
  /** The window manager asks the main window to close; resolves once it is gone. */
  async function closeMain() {
    host.deliver('window:close-requested', null, 'main');
    await waitFor(() => expect(host.windows.has('main')).toBe(false));
  }

  it('destroys the splash and the hall windows first', async () => {
    host.windows = new Set(['main', 'splash', 'ecran-salle']);
    renderRoot();
    await waitFor(() => expect(isListening('window:close-requested', 'main')).toBe(true));
    await closeMain();
    const destroyed = host.windowOps.filter((o) => o.op === 'destroy').map((o) => o.label);
    expect(destroyed).toEqual(['splash', 'ecran-salle', 'main']);
    expect(host.windows.size).toBe(0);
  });

  it('only the main window listens for its close', async () => {
    host.label = 'ecran-salle';
    host.windows = new Set(['main', 'ecran-salle']);
    renderRoot();
    await screen.findByRole('button', { name: 'Fermer' });
    expect(isListening('window:close-requested', 'main')).toBe(false);
  });

  it('a failure still lets the main window close', async () => {
    host.windows = new Set(['main', 'ecran-salle']);
    renderRoot();
    await waitFor(() => expect(isListening('window:close-requested', 'main')).toBe(true));
    host.handle('plugin:window|get_all_windows', () => {
      throw 'bridge down';
    });
    await closeMain();
    expect(windowOpsOf('main')).toEqual(['destroy']);
    expect(host.windows.has('ecran-salle')).toBe(true);
  });
});
