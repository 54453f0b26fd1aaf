import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';

vi.mock('../lib/bridge', () => import('../test/fakeBridge'));

import { fake } from '../test/fakeBridge';
import { SplashPage } from './SplashPage';

beforeEach(() => {
  fake.reset();
  fake.label = 'splash';
  fake.windows = new Set(['splash']);
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) => act(async () => { await vi.advanceTimersByTimeAsync(ms); });
const never = () => new Promise<never>(() => {});
const after = (ms: number, fail = false) => () =>
  new Promise<void>((resolve, reject) => setTimeout(() => (fail ? reject('offline') : resolve()), ms));

describe('splash sequence', () => {
  it.each([
    ['no network', after(0, true), true],
    ['no update after 500 ms', after(500), false],
    ['a check that never answers', never, true],
  ])('%s: the main window comes 3000 ms after the start', async (_name, check, ignored) => {
    fake.updateCheck = check;
    render(<SplashPage />);
    expect(screen.getByText('Vérification des mises à jour…')).toBeInTheDocument();
    await advance(2999);
    expect(fake.created).toEqual([]);
    await advance(1);
    expect(fake.created.map((c) => c.label)).toEqual(['main']);
    expect(console.info).toHaveBeenCalledTimes(ignored ? 1 : 0);
    if (ignored) expect(console.info).toHaveBeenCalledWith('Updater ignoré (timeout ou hors ligne)');
  });

  it('creates the main window hidden and frameless, then maximises, shows it and closes the splash', async () => {
    render(<SplashPage />);
    await advance(3100);
    expect(fake.created[0].options).toEqual({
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
    expect(fake.calls.map((c) => `${c.label}:${c.op}`)).toEqual(['main:maximize', 'main:show', 'splash:close']);
  });

  it('a failed creation is logged and the splash stays', async () => {
    fake.createError = 'pas de fenêtre';
    render(<SplashPage />);
    await advance(3100);
    expect(console.error).toHaveBeenCalledWith('Erreur création fenêtre main', 'pas de fenêtre');
    expect(fake.calls).toEqual([]);
  });

  it('an offered update is installed and no main window is made', async () => {
    const install = vi.fn(never);
    fake.update = { version: '1.3.0', install };
    render(<SplashPage />);
    await advance(0);
    expect(screen.getByText('Mise à jour en cours…')).toBeInTheDocument();
    expect(install).toHaveBeenCalledTimes(1);
    await advance(10_000);
    expect(fake.created).toEqual([]);
  });

  it('a failed install leaves the splash with its error status', async () => {
    fake.update = { version: '1.3.0', install: () => Promise.reject('signature invalide') };
    render(<SplashPage />);
    await advance(10);
    expect(screen.getByText('Erreur lors de la vérification')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('signature invalide');
    await advance(10_000);
    expect(fake.created).toEqual([]);
  });
});
