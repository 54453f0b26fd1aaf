// Fixed-size windows: the splash as configured, and the hall display, which
// is moved from monitor to monitor and so given sizes larger and smaller.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launch, switchTo, call, until, visibleWindows } from '../lib/harness.mjs';

const geometry = (driver) =>
  driver.executeScript('return [window.innerWidth, window.innerHeight, window.screenX, window.screenY]', []);

async function reaches(driver, what, expected) {
  try {
    await until(what, async () => {
      const g = await geometry(driver);
      return expected.every((v, i) => v === g[i]);
    }, 5000);
  } catch (e) {
    assert.fail(`${e.message}: ${JSON.stringify(await geometry(driver))}`);
  }
}

test('the splash window opens centred at 520 × 360, and the window manager cannot resize it', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  // The display is 1600 × 900.
  await reaches(driver, 'the splash centred', [520, 360, 540, 270]);
  const [win] = await visibleWindows('Donnevale');
  execFileSync('xdotool', ['windowsize', win, '800', '600']);
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual((await geometry(driver)).slice(0, 2), [520, 360]);
});

test('a fixed-size window takes every size it is given, smaller ones too, around full screen', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  assert.deepEqual(
    await call(driver, 'plugin:webview|create_webview_window', {
      options: { label: 'ecran-salle', url: '/?concoursId=1', title: 'Écran salle', decorations: false,
        resizable: false, maximizable: false, minimizable: false, visible: false },
    }),
    { ok: null },
  );
  const op = async (name, args = {}) =>
    assert.deepEqual(await call(driver, `plugin:window|${name}`, { label: 'ecran-salle', ...args }), { ok: null }, name);
  await op('set_size', { value: { width: 1000, height: 700 } });
  await op('show');
  await switchTo(driver, 'ecran-salle');
  await reaches(driver, '1000 × 700', [1000, 700]);
  await op('set_size', { value: { width: 640, height: 480 } });
  await reaches(driver, 'the smaller 640 × 480', [640, 480]);
  await op('set_size', { value: { width: 1200, height: 800 } });
  await reaches(driver, '1200 × 800', [1200, 800]);

  await op('set_fullscreen', { value: true });
  await reaches(driver, 'full screen', [1600, 900, 0, 0]);
  await op('set_fullscreen', { value: false });
  await reaches(driver, 'back to 1200 × 800', [1200, 800]);
  // As when the hall display moves to a smaller monitor.
  await op('set_position', { value: { x: 100, y: 50 } });
  await op('set_size', { value: { width: 800, height: 600 } });
  await reaches(driver, '800 × 600 at 100, 50', [800, 600, 100, 50]);
  await op('set_fullscreen', { value: true });
  await reaches(driver, 'full screen again', [1600, 900, 0, 0]);
});

test('at 2× scaling the main window’s minimum size stays within the screen', async (t) => {
  // 1600 × 900 at 2× is 800 × 450 logical pixels: less than the main window's 1000 × 600 minimum.
  const app = await launch({ env: { GDK_SCALE: '2' } });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const op = async (name, args = {}) =>
    assert.deepEqual(await call(driver, `plugin:window|${name}`, { label: 'main', ...args }), { ok: null }, name);
  await op('unmaximize');
  await op('set_position', { value: { x: 0, y: 0 } });
  await op('set_size', { value: { width: 400, height: 300 } });
  // As small as it may go: the minimum, cut to the screen.
  await reaches(driver, 'the minimum within 800 × 450', [800, 450]);
});
