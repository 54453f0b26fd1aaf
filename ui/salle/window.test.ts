import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { waitFor } from '@testing-library/react';
import { host, monitor } from '../test/fakeTransport';
import {
  closeEcranSalle,
  isEcranSalleOpen,
  moveEcranSalleTo,
  openEcranSalle,
  pickHallMonitor,
  pickMonitorFrom,
} from './window';

const A = monitor(0, 0, 1920, 1080);
const B = monitor(1920, 0, 1280, 1024);
const C = monitor(0, 1080, 800, 600);

beforeEach(() => host.reset());
afterEach(() => vi.restoreAllMocks());

const hallOps = () => host.windowOps.filter((o) => o.label === 'ecran-salle');
/** The bridge itself fails, as when the host is gone. */
const bridgeDown = () => vi.spyOn(window.__DV_IPC__!, 'invoke').mockRejectedValue('bridge down');

describe('hall monitor choice', () => {
  it.each([
    ['no monitor', [], null, null],
    ['one monitor, primary known', [A], A, A],
    ['one monitor, no primary reported', [A], null, A],
    ['second monitor beside the primary', [A, B], A, B],
    ['primary listed second', [B, A], A, B],
    ['primary second, first one differs', [A, B], B, A],
    ['no primary: the first is the reference', [A, B, C], null, B],
    ['a monitor below counts as elsewhere', [A, C], A, C],
    ['two monitors at the same place', [A, monitor(0, 0, 1280, 720)], A, A],
  ])('%s', (_name, monitors, primary, expected) => {
    expect(pickMonitorFrom(monitors, primary)).toBe(expected);
  });

  it.each([
    ['primary reported', [A, B], A, B],
    ['no primary reported', [B, A], null, A],
    ['no monitor', [], null, null],
  ])(
    'asks the host for the list and the primary: %s',
    async (_name, monitors, primary, expected) => {
      host.monitors = monitors;
      host.primary = primary;
      expect(await pickHallMonitor()).toEqual(expected);
    },
  );
});

const PLACED_ON_B = [
  { label: 'ecran-salle', op: 'set_position', value: { x: 1920, y: 0 } },
  { label: 'ecran-salle', op: 'set_size', value: { width: 1280, height: 1024 } },
  { label: 'ecran-salle', op: 'show' },
  { label: 'ecran-salle', op: 'set_fullscreen', value: true },
  { label: 'ecran-salle', op: 'set_focus' },
];

describe('hall window', () => {
  it('opens hidden and undecorated, then places, shows, goes full screen and takes the focus', async () => {
    host.monitors = [A, B];
    host.primary = A;
    expect(await openEcranSalle(7)).toBe(true);
    expect(host.created).toEqual([
      {
        label: 'ecran-salle',
        options: {
          label: 'ecran-salle',
          url: '/?concoursId=7',
          title: 'Écran salle',
          decorations: false,
          resizable: false,
          maximizable: false,
          minimizable: false,
          visible: false,
        },
      },
    ]);
    // Answered once the window is being made; it is placed after.
    expect(await isEcranSalleOpen()).toBe(true);
    await waitFor(() => expect(hallOps()).toEqual(PLACED_ON_B));
  });

  it('an open hall display only takes the focus', async () => {
    host.windows.add('ecran-salle');
    host.monitors = [A];
    expect(await openEcranSalle(3)).toBe(true);
    expect(host.created).toEqual([]);
    expect(hallOps()).toEqual([{ label: 'ecran-salle', op: 'set_focus' }]);
  });

  it('without a monitor nothing is created', async () => {
    expect(await openEcranSalle(3)).toBe(false);
    expect(host.created).toEqual([]);
  });

  it('a failed creation is reported to the caller', async () => {
    host.monitors = [A];
    host.createError = 'refusé';
    await expect(openEcranSalle(3)).rejects.toBe('refusé');
    expect(await isEcranSalleOpen()).toBe(false);
  });

  it('moving leaves full screen first and comes back to it on the new monitor', async () => {
    host.windows.add('ecran-salle');
    await moveEcranSalleTo(B);
    expect(hallOps()).toEqual([
      { label: 'ecran-salle', op: 'set_fullscreen', value: false },
      ...PLACED_ON_B,
    ]);
  });

  it('moving or closing without a hall window does nothing', async () => {
    await moveEcranSalleTo(B);
    await closeEcranSalle();
    expect(host.windowOps).toEqual([]);
  });

  it('closing destroys the window; failures count as closed', async () => {
    host.windows.add('ecran-salle');
    await closeEcranSalle();
    expect(hallOps()).toEqual([{ label: 'ecran-salle', op: 'destroy' }]);
    expect(await isEcranSalleOpen()).toBe(false);

    host.windows.add('ecran-salle');
    bridgeDown();
    expect(await isEcranSalleOpen()).toBe(false);
    await expect(closeEcranSalle()).resolves.toBeUndefined();
  });
});
