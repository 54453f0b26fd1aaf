import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, host, isListening } from '../test/fakeTransport';
import { checkUpdate, emit, listen, thisWindow } from './bridge';

beforeEach(() => host.reset());

describe('checkUpdate', () => {
  it('gives the offered update with its notes and date, and installs it by its handle', async () => {
    // The updater plugin's answer: the manifest's notes come as "body".
    host.handle('plugin:updater|check', () => ({
      rid: 7,
      version: '1.3.0',
      currentVersion: '1.2.3',
      date: '2026-12-01T00:00:00Z',
      body: 'Corrections',
    }));
    host.handle('plugin:updater|download_and_install', () => null);
    const update = await checkUpdate({ timeout: 3000 });
    expect(update).not.toBeNull();
    expect({ ...update, downloadAndInstall: undefined }).toEqual({
      version: '1.3.0',
      currentVersion: '1.2.3',
      notes: 'Corrections',
      date: '2026-12-01T00:00:00Z',
      downloadAndInstall: undefined,
    });
    await update!.downloadAndInstall();
    expect(host.calls).toEqual([
      { cmd: 'plugin:updater|check', args: { timeout: 3000 } },
      { cmd: 'plugin:updater|download_and_install', args: { rid: 7 } },
    ]);
  });

  it('gives empty texts when the manifest has no notes or date, and null without an update', async () => {
    host.handle('plugin:updater|check', () => ({
      rid: 1,
      version: '2.0.0',
      currentVersion: '1.2.3',
      date: '',
      body: '',
    }));
    const update = await checkUpdate();
    expect(update?.notes).toBe('');
    expect(update?.date).toBe('');
    host.handle('plugin:updater|check', () => null);
    expect(await checkUpdate()).toBeNull();
  });
});

describe('event listeners', () => {
  it('hear their own event only, until they unlisten', async () => {
    const views: unknown[] = [];
    const unlisten = await listen('salle:view', (e) => views.push(e.payload));
    expect(isListening('salle:view')).toBe(true);
    host.deliver('salle:view', 'tables');
    host.deliver('salle:zoom', 2);
    host.deliver('salle:view', 'resultats', 'main');
    expect(views).toEqual(['tables', 'resultats']);

    unlisten();
    unlisten(); // a second call is nothing
    await vi.waitFor(() => expect(isListening('salle:view')).toBe(false));
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1);
    host.deliver('salle:view', 'after');
    expect(views).toEqual(['tables', 'resultats']);
  });

  it('a failing handler does not keep the others from the event', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const heard: string[] = [];
    await listen('salle:closed', () => {
      throw new Error('boom');
    });
    await listen('salle:closed', () => heard.push('second'));
    host.deliver('salle:closed');
    expect(heard).toEqual(['second']);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });

  it('the page hears its own emits', async () => {
    const heard: unknown[] = [];
    await listen('salle:zoom', (e) => heard.push(e.payload));
    // The host delivers an emit before it answers it.
    await emit('salle:zoom', 1.5);
    expect(host.emittedOf('salle:zoom')).toEqual([1.5]);
    expect(heard).toEqual([1.5]);
  });

  it('hear an event the core sends before it has answered the listen; a refused listen leaves no handler', async () => {
    const answer = deferred<null>();
    host.handle('plugin:event|listen', () => answer.promise);
    const heard: unknown[] = [];
    const listening = listen('salle:view', (e) => heard.push(e.payload));
    host.deliver('salle:view', 'tables');
    host.deliver('salle:view', 'resultats');
    answer.resolve(null);
    await listening;
    expect(heard).toEqual(['tables', 'resultats']);

    host.handle('plugin:event|listen', () => {
      throw 'window gone';
    });
    await expect(listen('salle:zoom', (e) => heard.push(e.payload))).rejects.toBe('window gone');
    host.deliver('salle:zoom', 2);
    expect(heard).toHaveLength(2);
  });

  it('a window bound listener hears what is broadcast or addressed to its window, not to another', async () => {
    host.label = 'main';
    const sizes: unknown[] = [];
    await thisWindow().onResized((s) => sizes.push(s));
    expect(isListening('window:resized', 'main')).toBe(true);
    host.deliver('window:resized', { width: 1, height: 1 }, 'ecran-salle');
    host.deliver('window:resized', { width: 2, height: 2 }, 'main');
    host.deliver('window:resized', { width: 3, height: 3 });
    expect(sizes).toEqual([
      { width: 2, height: 2 },
      { width: 3, height: 3 },
    ]);
  });

  it('a close asked of another window leaves this one open', async () => {
    host.label = 'main';
    host.windows = new Set(['main', 'splash']);
    const asked = vi.fn();
    await thisWindow().onCloseRequested(asked);
    host.deliver('window:close-requested', null, 'splash');
    expect(asked).not.toHaveBeenCalled();
    expect(host.windowOps).toEqual([]);

    host.deliver('window:close-requested', null, 'main');
    await vi.waitFor(() => expect(host.windows.has('main')).toBe(false));
    expect(asked).toHaveBeenCalledTimes(1);
    expect(host.windowOps).toEqual([{ label: 'main', op: 'destroy' }]);
  });
});
