import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { renderToStaticMarkup } from 'react-dom/server';

import { host } from '../test/fakeTransport';
import { SplashPage } from './SplashPage';
import { withSplashLogo } from './splashShell';

beforeEach(() => {
  host.reset();
  host.label = 'splash';
  host.windows = new Set(['splash']);
  host.handle('plugin:updater|check', () => null);
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const never = () => new Promise<never>(() => {});
/** An update check that answers "no update" after `ms`, or fails then. */
const after =
  (ms: number, fail = false) =>
  () =>
    new Promise<null>((resolve, reject) =>
      setTimeout(() => (fail ? reject('offline') : resolve(null)), ms),
    );
/** The host offers an update; installing it runs `install`. */
function offerUpdate(install: () => Promise<unknown>) {
  host.handle('plugin:updater|check', () => ({
    rid: 1,
    version: '1.3.0',
    currentVersion: '1.2.3',
    date: null,
    body: null,
  }));
  host.handle('plugin:updater|download_and_install', install);
}
const created = () => host.created.map((c) => c.label);

describe('splash sequence', () => {
  it.each([
    ['no network', after(0, true), true],
    ['no update after 500 ms', after(500), false],
    ['a check that never answers', never, true],
  ])('%s: the main window comes 3000 ms after the start', async (_name, check, ignored) => {
    host.handle('plugin:updater|check', check);
    render(<SplashPage />);
    expect(screen.getByText('Vérification des mises à jour…')).toBeInTheDocument();
    await advance(2999);
    expect(created()).toEqual([]);
    await advance(1);
    expect(created()).toEqual(['main']);
    expect(console.info).toHaveBeenCalledTimes(ignored ? 1 : 0);
    if (ignored)
      expect(console.info).toHaveBeenCalledWith('Updater ignoré (timeout ou hors ligne)');
  });

  it('creates the main window hidden and frameless, then maximises, shows it and closes the splash', async () => {
    render(<SplashPage />);
    await advance(3100);
    expect(host.created[0].options).toEqual({
      label: 'main',
      url: '/',
      title: 'Concours de belote',
      decorations: false,
      transparent: true,
      width: 1200,
      height: 800,
      minWidth: 1000,
      minHeight: 600,
      minimizable: true,
      maximizable: true,
      closable: true,
      visible: false,
    });
    expect(host.windowOps.map((c) => `${c.label}:${c.op}`)).toEqual([
      'main:maximize',
      'main:show',
      'splash:close',
    ]);
  });

  it('a failed creation is logged and the splash stays', async () => {
    host.createError = 'pas de fenêtre';
    render(<SplashPage />);
    await advance(3100);
    expect(console.error).toHaveBeenCalledWith('Erreur création fenêtre main', 'pas de fenêtre');
    expect(host.windowOps).toEqual([]);
  });

  it('an offered update is installed and no main window is made', async () => {
    const install = vi.fn(never);
    offerUpdate(install);
    render(<SplashPage />);
    await advance(0);
    expect(screen.getByText('Mise à jour en cours…')).toBeInTheDocument();
    expect(install).toHaveBeenCalledTimes(1);
    await advance(10_000);
    expect(created()).toEqual([]);
  });

  it.each([
    ['at once', 0],
    ['after a long download', 20_000],
  ])(
    'a failed install (%s) shows its error for 3000 ms, then opens the main window',
    async (_name, failsAfter) => {
      offerUpdate(
        () =>
          new Promise<void>((_, reject) =>
            setTimeout(() => reject('signature invalide'), failsAfter),
          ),
      );
      render(<SplashPage />);
      await advance(failsAfter);
      expect(screen.getByText('Erreur lors de la vérification')).toBeInTheDocument();
      expect(console.error).toHaveBeenCalledWith('signature invalide');
      await advance(2999);
      expect(created()).toEqual([]);
      expect(screen.getByText('Erreur lors de la vérification')).toBeInTheDocument();
      await advance(1);
      expect(created()).toEqual(['main']);
    },
  );
});

describe('first frame drawn by the entry document', () => {
  const ui = process.cwd();
  const documentHtml = withSplashLogo(
    readFileSync(join(ui, 'index.html'), 'utf8'),
    readFileSync(join(ui, 'public/concours-de-belote.svg'), 'utf8'),
  );

  /** A tree's markup with the whitespace between tags dropped. */
  function normalised(root: Element): string {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const blank: Node[] = [];
    while (walker.nextNode())
      if (!walker.currentNode.textContent!.trim()) blank.push(walker.currentNode);
    blank.forEach((n) => n.parentNode!.removeChild(n));
    return root.innerHTML;
  }

  it('is the splash page as it first draws, marked to show in the splash window only', () => {
    const doc = new DOMParser().parseFromString(documentHtml, 'text/html');
    const shell = doc.querySelector('#root > [data-shell]')!;
    expect(shell).not.toBeNull();
    expect(doc.querySelector('#root')!.children).toHaveLength(1);
    expect(doc.querySelector('style')!.textContent).toContain(
      'html:not([data-window="splash"]) #root > [data-shell] { display: none; }',
    );
    shell.removeAttribute('data-shell');

    const page = document.createElement('div');
    page.innerHTML = renderToStaticMarkup(<SplashPage />);
    expect(normalised(doc.querySelector('#root')!)).toBe(normalised(page));
  });

  it('needs its logo placeholder', () => {
    expect(() => withSplashLogo('<div id="root"></div>', '<svg></svg>')).toThrow(/placeholder/);
  });
});
