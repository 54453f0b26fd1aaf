// Desktop host benchmarks (not run by CI): process start to the splash page's
// first contentful paint, and the bridge round trip of a command that does no
// work, through the framework path and through the router. Prints medians.
//   bench/desktop_bench.sh   (starts the display, then runs this file)
import { launch, switchTo, until, freshDataFolder } from '../tests/e2e/lib/harness.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = Number(process.env.DV_BENCH_STARTS ?? 7);
const calls = Number(process.env.DV_BENCH_CALLS ?? 1000);

const paints = [];
// One start first, so that every measured start finds the libraries in the page cache.
await (await launch()).stop();

for (let i = 0; i < runs; i++) {
  const dataDir = freshDataFolder();
  const startFile = join(dataDir, 'start');
  const app = await launch({ dataDir, env: { DV_START_FILE: startFile } });
  try {
    await switchTo(app.driver, 'splash');
    const fcp = await until('first paint', () =>
      app.driver.executeScript(
        `const e = performance.getEntriesByName('first-contentful-paint')[0];
         return e ? performance.timeOrigin + e.startTime : null;`,
        [],
      ),
    );
    paints.push(fcp - Number(readFileSync(startFile, 'utf8')));
  } finally {
    await app.stop();
  }
}
console.log(`process start -> splash first contentful paint: median ${median(paints).toFixed(0)} ms (${runs} starts: ${paints.map((p) => p.toFixed(0)).join(', ')})`);

const app = await launch();
try {
  await switchTo(app.driver, 'splash');
  for (const [label, cmd, args] of [
    ['framework operation plugin:app|version', 'plugin:app|version', {}],
    ['router command (rejected at argument reading, no SQL)', 'get_concours', {}],
  ]) {
    const us = await app.driver.executeAsyncScript(
      `const [cmd, args, n, done] = arguments;
       (async () => {
         // The page clock is coarse (1 ms): time batches, median per call.
         const t = [], size = Math.max(1, Math.floor(n / 20));
         for (let i = 0; i < 50; i++) await window.__DV_IPC__.invoke(cmd, args).catch(() => {});
         for (let b = 0; b < 20; b++) {
           const t0 = performance.now();
           for (let i = 0; i < size; i++) await window.__DV_IPC__.invoke(cmd, args).catch(() => {});
           t.push((performance.now() - t0) / size);
         }
         t.sort((a, b) => a - b);
         done(t[10] * 1000);
       })();`,
      [cmd, args, calls],
    );
    console.log(`bridge round trip, ${label}: median ${us.toFixed(0)} µs per call`);
  }
} finally {
  await app.stop();
}
