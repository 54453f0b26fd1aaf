import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../lib/bridge', () => import('../test/fakeBridge'));

import { fake, monitor } from '../test/fakeBridge';
import * as hall from './window';
import { pickHallMonitor, pickMonitorFrom } from './window';

const A = monitor(0, 0, 1920, 1080);
const B = monitor(1920, 0, 1280, 1024);
const C = monitor(0, 1080, 800, 600);

beforeEach(() => fake.reset());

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

  it('asks the bridge for the list and the primary', async () => {
    fake.monitors = [A, B];
    fake.primary = A;
    expect(await pickHallMonitor()).toBe(B);
  });
});

// The frame and the hall pages name the same operations each in their own words.
const NAMINGS = [
  ['frame names', { open: hall.openEcranSalle, move: hall.moveEcranSalleTo, close: hall.closeEcranSalle, isOpen: hall.isEcranSalleOpen }],
  ['hall names', { open: hall.openHallDisplay, move: hall.moveHallDisplay, close: hall.closeHallDisplay, isOpen: hall.isHallDisplayOpen }],
] as const;

describe.each(NAMINGS)('hall window (%s)', (_naming, { open: openEcranSalle, move: moveEcranSalleTo, close: closeEcranSalle, isOpen: isEcranSalleOpen }) => {
  it('opens hidden and undecorated, then places, shows, goes full screen and takes the focus', async () => {
    fake.monitors = [A, B];
    fake.primary = A;
    expect(await openEcranSalle(7)).toBe(true);
    expect(fake.created).toEqual([
      {
        label: 'ecran-salle',
        options: {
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
    expect(fake.calls.filter((c) => c.label === 'ecran-salle')).toEqual([
      { label: 'ecran-salle', op: 'setPosition', arg: { x: 1920, y: 0 } },
      { label: 'ecran-salle', op: 'setSize', arg: { width: 1280, height: 1024 } },
      { label: 'ecran-salle', op: 'show' },
      { label: 'ecran-salle', op: 'setFullscreen', arg: true },
      { label: 'ecran-salle', op: 'setFocus' },
    ]);
    expect(await isEcranSalleOpen()).toBe(true);
  });

  it('an open hall display only takes the focus', async () => {
    fake.windows.add('ecran-salle');
    fake.monitors = [A];
    expect(await openEcranSalle(3)).toBe(true);
    expect(fake.created).toEqual([]);
    expect(fake.ops('ecran-salle')).toEqual(['setFocus']);
  });

  it('without a monitor nothing is created', async () => {
    expect(await openEcranSalle(3)).toBe(false);
    expect(fake.created).toEqual([]);
  });

  it('a failed creation is reported to the caller', async () => {
    fake.monitors = [A];
    fake.createError = 'refusé';
    await expect(openEcranSalle(3)).rejects.toBe('refusé');
    expect(await isEcranSalleOpen()).toBe(false);
  });

  it('moving leaves full screen first and comes back to it on the new monitor', async () => {
    fake.windows.add('ecran-salle');
    await moveEcranSalleTo(B);
    expect(fake.calls).toEqual([
      { label: 'ecran-salle', op: 'setFullscreen', arg: false },
      { label: 'ecran-salle', op: 'setPosition', arg: { x: 1920, y: 0 } },
      { label: 'ecran-salle', op: 'setSize', arg: { width: 1280, height: 1024 } },
      { label: 'ecran-salle', op: 'show' },
      { label: 'ecran-salle', op: 'setFullscreen', arg: true },
      { label: 'ecran-salle', op: 'setFocus' },
    ]);
  });

  it('moving or closing without a hall window does nothing', async () => {
    await moveEcranSalleTo(B);
    await closeEcranSalle();
    expect(fake.calls).toEqual([]);
  });

  it('closing destroys the window; failures count as closed', async () => {
    fake.windows.add('ecran-salle');
    await closeEcranSalle();
    expect(fake.ops('ecran-salle')).toEqual(['destroy']);
    expect(await isEcranSalleOpen()).toBe(false);

    fake.windowsError = new Error('bridge down');
    expect(await isEcranSalleOpen()).toBe(false);
    await expect(closeEcranSalle()).resolves.toBeUndefined();
  });
});
