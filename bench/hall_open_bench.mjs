// Opening time of the hall display (not run by CI), on one and on two monitors: from
// the press on "Écran salle" in the main window to the hall window drawn with its
// content (its welcome view, photograph included) at its full-screen size, against a
// bare GTK + WebKit program whose first window's page opens a second window of the
// same web process, full screen on the same monitor, on a static page
// (desktop_bare_two_windows --automation). Each run starts its program afresh; the
// program and the bare one alternate. The time ends at the frame after the first
// frame that holds the content at full size, read in the new window's own page.
// Prints min / median / max of each and of the run-by-run ratio, then the medians of
// the program's steps, read in the hall's page: the press to the page's navigation
// start (the window and its web view made), to its DOM loaded (its code read and
// run), to the first frame holding the content, to the first frame at full size.
//   bench/hall_open_bench.sh   (starts the displays, then runs this file)
import { launch, switchTo, until, sleep, call, dualDisplay, root } from '../tests/e2e/lib/harness.mjs';
import { openTournament, prepareTournament } from '../tests/e2e/lib/salle.mjs';
import { join } from 'node:path';

const runs = Number(process.env.DV_BENCH_RUNS ?? 7);
const bare = process.env.DV_BARE_WINDOWS ?? join(root, 'build', 'bench', 'desktop_bare_two_windows');
const settleMs = 1500; // the main window idle before the press

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const spread = (xs, digits = 0) => {
  const s = sorted(xs);
  return `min ${s[0].toFixed(digits)}  median ${median(xs).toFixed(digits)}  max ${s.at(-1).toFixed(digits)}`;
};

// The hall's monitor on the displays of the end-to-end tests: the only one, or the
// second (the primary comes first there).
const hallMonitor = (display) => (display ? { width: 1280, height: 1024 } : { width: 1600, height: 900 });

// Run in the hall's page as soon as it can be reached: resolves with the time of the frame
// after the first one at the monitor's size whose page holds the welcome view and its
// photograph loaded, and whether that content was already there when this started (then
// the time is late, never early).
const HALL_DRAWN = `const [size, done] = arguments;
  const content = () => {
    const img = document.querySelector('img');
    return !!document.evaluate("//h1[normalize-space()='Belote de Pâques']", document, null, 9, null).singleNodeValue &&
      !!img && img.complete && img.naturalWidth > 0;
  };
  const already = content();
  const now = () => performance.timeOrigin + performance.now();
  const nav = performance.getEntriesByType('navigation')[0];
  const steps = { navigation: performance.timeOrigin, loaded: performance.timeOrigin + (nav?.domContentLoadedEventEnd ?? 0) };
  let seen = false;
  function frame() {
    if (seen) return done({ drawn: now(), already, steps });
    if (content()) steps.content ??= now();
    if (innerWidth === size.width && innerHeight === size.height) steps.sized ??= now();
    seen = steps.content !== undefined && steps.sized !== undefined;
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);`;

/** Presses in the current page, then reads the new window's drawn time; gives the duration in ms. */
async function timeNewWindow(driver, press, drawn) {
  const before = new Set(await driver.getWindowHandles());
  const t0 = await driver.executeScript(`const t = performance.timeOrigin + performance.now(); ${press}; return t;`, []);
  const handle = await until('the new window', async () => (await driver.getWindowHandles()).find((h) => !before.has(h)), 30000, 5);
  await driver.switchToWindow(handle);
  const r = await drawn();
  const steps = Object.fromEntries(Object.entries(r.steps ?? {}).map(([k, t]) => [k, t - t0]));
  return { ms: r.drawn - t0, late: r.already, steps };
}

async function programRun(display) {
  const app = await launch(display ? { display } : {});
  try {
    const { driver } = app;
    await switchTo(driver, 'main');
    const { id } = await prepareTournament(driver, { rounds: 1, drawn: 0 });
    await switchTo(driver, 'main');
    await until('the splash gone', async () => (await call(driver, 'plugin:window|get_all_windows')).ok?.length === 1);
    await openTournament(driver, id);
    await sleep(settleMs);
    return await timeNewWindow(
      driver,
      `document.evaluate("//button[normalize-space()='Écran salle']", document, null, 9, null).singleNodeValue.click()`,
      () => driver.executeAsyncScript(HALL_DRAWN, [hallMonitor(display)]),
    );
  } finally {
    await app.stop();
  }
}

async function bareRun(display) {
  const app = await launch({ ...(display ? { display } : {}), env: { DV_PROGRAM: bare } });
  try {
    const { driver } = app;
    await until('the first page', () => driver.executeScript('return document.readyState === "complete"', []));
    await sleep(settleMs);
    const { width, height } = hallMonitor(display);
    return await timeNewWindow(driver, `window.webkit.messageHandlers.bare.postMessage('open ${width}x${height}')`, async () => ({
      drawn: await until('the second page drawn', () => driver.executeScript('return window.__drawn ?? null', []), 30000, 20),
      already: false,
    }));
  } finally {
    await app.stop();
  }
}

const displays = [['one monitor', null]];
if (dualDisplay) displays.push(['two monitors', dualDisplay]);
console.log(`hall opening benchmark: ${runs} interleaved runs of the program and of the bare two-window program`);
for (const [name, display] of displays) {
  // One start of each first, so that every measured start finds the libraries in the page cache.
  await programRun(display);
  await bareRun(display);
  const program = [];
  const baseline = [];
  const steps = [];
  let late = 0;
  for (let i = 0; i < runs; i++) {
    // Alternate which goes first, so that neither always follows the other.
    let p;
    if (i % 2) p = await programRun(display);
    const b = await bareRun(display);
    p ??= await programRun(display);
    program.push(p.ms);
    baseline.push(b.ms);
    steps.push(p.steps);
    if (p.late) late++;
  }
  console.log(`${name}: press to hall drawn (ms)  program ${spread(program)} | bare second window ${spread(baseline)}`);
  console.log(`  ratio                          ${spread(program.map((p, i) => p / baseline[i]), 2)}  (target ≤ 1.5)`);
  const step = (k) => median(steps.map((st) => st[k])).toFixed(0);
  console.log(`  program's steps from the press (median ms): navigation ${step('navigation')}, DOM loaded ${step('loaded')}, content ${step('content')}, full size ${step('sized')}`);
  if (late) console.log(`  (${late} program runs reached the hall's page after its content: their times are late)`);
}
