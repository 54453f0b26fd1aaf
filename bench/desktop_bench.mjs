// Desktop host benchmarks (not run by CI), the program against a bare
// WebKitGTK window with a static page (desktop_bare_window), both started and
// driven the same way by WebKitWebDriver, in interleaved runs:
//   - first paint: process start to the first contentful paint of the splash
//     (of the static page for the bare window);
//   - memory: PSS of the process and every process under it (the web and
//     network processes), with the splash, with the main window, and with the
//     hall window open besides; the bare window at the splash's size, then
//     maximised like the main window;
//   - the bridge round trip: a framework operation and a router command
//     against the bare script-message round trip.
// Prints each program / bare ratio as min / median / max over the runs. With
// DV_BENCH_MAPPINGS=1, also the last run's PSS with the main window by process and
// mapping, beside the bare window's maximised.
//   bench/desktop_bench.sh   (starts the display, then runs this file)
import { launch, switchTo, until, sleep, freshDataFolder, call } from '../tests/e2e/lib/harness.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { printMappings, treePss } from './pss.mjs';

const runs = Number(process.env.DV_BENCH_RUNS ?? 7);
const calls = Number(process.env.DV_BENCH_CALLS ?? 1000);
const bare = process.env.DV_BARE;
const byMapping = process.env.DV_BENCH_MAPPINGS === '1';
const settleMs = 1500;  // memory is read once the page has settled

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const spread = (xs, digits = 2) => {
  const s = sorted(xs);
  return `min ${s[0].toFixed(digits)}  median ${median(xs).toFixed(digits)}  max ${s.at(-1).toFixed(digits)}`;
};

async function firstPaint(driver, startFile) {
  const fcp = await until('first paint', () =>
    driver.executeScript(
      `const e = performance.getEntriesByName('first-contentful-paint')[0];
       return e ? performance.timeOrigin + e.startTime : null;`,
      [],
    ),
  );
  return fcp - Number(readFileSync(startFile, 'utf8'));
}

// The page clock is coarse (1 ms): time batches, median per call in µs.
const roundTrip = (driver, send) =>
  driver.executeAsyncScript(
    `const [n, done] = arguments;
     const send = ${send};
     (async () => {
       const t = [], size = Math.max(1, Math.floor(n / 20));
       for (let i = 0; i < 50; i++) await send(i);
       for (let b = 0; b < 20; b++) {
         const t0 = performance.now();
         for (let i = 0; i < size; i++) await send(i);
         t.push((performance.now() - t0) / size);
       }
       t.sort((a, b) => a - b);
       done(t[10] * 1000);
     })();`,
    [calls],
  );

async function start(env = {}) {
  const dataDir = freshDataFolder();
  const startFile = join(dataDir, 'start');
  const app = await launch({ dataDir, env: { DV_START_FILE: startFile, ...env } });
  const pid = () => Number(readFileSync(join(dataDir, 'pid'), 'utf8'));
  return { app, startFile, pid };
}

async function programRun() {
  const { app, startFile, pid } = await start();
  try {
    const { driver } = app;
    await switchTo(driver, 'splash');
    const paint = await firstPaint(driver, startFile);
    await sleep(settleMs);
    const splash = treePss(pid()).mib;
    await switchTo(driver, 'main', 20000);
    await until('the splash to close', async () => (await call(driver, 'plugin:window|get_all_windows')).ok?.length === 1);
    await sleep(settleMs);
    const mainTree = treePss(pid(), { byMapping });
    const main = mainTree.mib;
    await call(driver, 'plugin:webview|create_webview_window', {
      options: { label: 'ecran-salle', url: '/?concoursId=1', title: 'Écran salle', decorations: false, visible: false },
    });
    await call(driver, 'plugin:window|show', { label: 'ecran-salle' });
    await sleep(settleMs);
    const hall = treePss(pid()).mib;
    const framework = await roundTrip(driver, `(i) => window.__DV_IPC__.invoke('plugin:app|version', {})`);
    const command = await roundTrip(driver, `(i) => window.__DV_IPC__.invoke('get_concours', {}).catch(() => {})`);
    return { paint, splash, main, hall, framework, command, mappings: mainTree.mappings };
  } finally {
    await app.stop();
  }
}

async function bareRun() {
  const { app, startFile, pid } = await start({ DV_PROGRAM: bare });
  try {
    const { driver } = app;
    const paint = await firstPaint(driver, startFile);
    await sleep(settleMs);
    const pss = treePss(pid()).mib;
    // The same page filling the screen, as the main window does.
    await driver.maximizeWindow();
    await sleep(settleMs);
    const maximisedTree = treePss(pid(), { byMapping });
    const maximised = maximisedTree.mib;
    const message = await roundTrip(
      driver,
      `(i) => window.webkit.messageHandlers.bare.postMessage({ id: i, cmd: 'noop', args: {} }).then(JSON.parse)`,
    );
    return { paint, pss, maximised, message, mappings: maximisedTree.mappings };
  } finally {
    await app.stop();
  }
}

if (!bare) throw new Error('DV_BARE: the bare window program (desktop_bare_window)');
// One start of each first, so that every measured start finds the libraries in the page cache.
await programRun();
await bareRun();

const results = [];
for (let i = 0; i < runs; i++) {
  // Alternate which goes first, so that neither always follows the other.
  const run = {};
  if (i % 2) run.program = await programRun();
  run.bare = await bareRun();
  run.program ??= await programRun();
  results.push(run);
}

const col = (f) => results.map(f);
console.log(`desktop benchmark: ${runs} interleaved runs of the program and of the bare window`);
console.log(`first paint (ms)        program ${spread(col((r) => r.program.paint), 0)} | bare ${spread(col((r) => r.bare.paint), 0)}`);
console.log(`  ratio                 ${spread(col((r) => r.program.paint / r.bare.paint))}`);
// The splash against the bare window at its size; the main window (maximised) and
// the main window with the hall window against the bare window maximised.
for (const [label, key, base] of [
  ['PSS with the splash', 'splash', 'pss'],
  ['PSS with the main window', 'main', 'maximised'],
  ['PSS with main and hall', 'hall', 'maximised'],
]) {
  console.log(`${label.padEnd(26)}program ${spread(col((r) => r.program[key]), 0)} MiB | bare ${spread(col((r) => r.bare[base]), 0)} MiB`);
  console.log(`  ratio                 ${spread(col((r) => r.program[key] / r.bare[base]))}`);
}
for (const [label, key] of [['framework operation', 'framework'], ['router command (no SQL)', 'command']]) {
  console.log(`round trip, ${label.padEnd(23)} ${spread(col((r) => r.program[key]), 0)} µs | bare message ${spread(col((r) => r.bare.message), 0)} µs`);
  console.log(`  ratio                 ${spread(col((r) => r.program[key] / r.bare.message))}`);
}
if (byMapping) printMappings('PSS by process and mapping, main window, last run', results.at(-1).program.mappings, results.at(-1).bare.mappings);
