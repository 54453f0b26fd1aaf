import { afterEach, describe, expect, it } from 'vitest';
import { checkUpdate } from './bridge';

// The host's transport as the desktop layer injects it, answering from a table.
function installTransport(answers: Record<string, (args: any) => unknown>) {
  const sent: Array<{ cmd: string; args: any }> = [];
  Object.defineProperty(window, '__DV_IPC__', {
    configurable: true,
    value: {
      label: 'splash',
      invoke: (cmd: string, args: any) => {
        sent.push({ cmd, args });
        const answer = answers[cmd];
        return answer ? Promise.resolve(answer(args)) : Promise.reject(`Command ${cmd} not found`);
      },
      addSink: () => {},
    },
  });
  return sent;
}

afterEach(() => {
  delete (window as any).__DV_IPC__;
});

describe('checkUpdate', () => {
  it('gives the offered update with its notes and date, and installs it by its handle', async () => {
    const sent = installTransport({
      // The updater plugin's answer: the manifest's notes come as "body".
      'plugin:updater|check': () => ({ rid: 7, version: '1.3.0', currentVersion: '1.2.3', date: '2026-12-01T00:00:00Z', body: 'Corrections' }),
      'plugin:updater|download_and_install': () => null,
    });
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
    expect(sent).toEqual([
      { cmd: 'plugin:updater|check', args: { timeout: 3000 } },
      { cmd: 'plugin:updater|download_and_install', args: { rid: 7 } },
    ]);
  });

  it('gives empty texts when the manifest has no notes or date, and null without an update', async () => {
    installTransport({ 'plugin:updater|check': () => ({ rid: 1, version: '2.0.0', currentVersion: '1.2.3', date: '', body: '' }) });
    const update = await checkUpdate();
    expect(update?.notes).toBe('');
    expect(update?.date).toBe('');
    installTransport({ 'plugin:updater|check': () => null });
    expect(await checkUpdate()).toBeNull();
  });
});
