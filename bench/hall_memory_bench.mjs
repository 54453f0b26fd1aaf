// Memory of the program with the main window and the hall display open, against a
// bare GTK + WebKit program with two windows on a static page, same run: PSS from
// /proc/PID/smaps_rollup summed over each program and its descendants (the web
// and network processes). Prints min / median / max of each and of the run-by-run
// ratio (target ≤ 1.2).
// With DV_BENCH_MAPPINGS=1 it also prints, for the last run, PSS by process and
// mapping (anonymous memory, each library or file) side by side.
//   bench/hall_memory_bench.sh   (starts the display, then runs this file)
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, switchTo, until, sleep, root } from '../tests/e2e/lib/harness.mjs';
import { pageOf } from '../tests/e2e/lib/page.mjs';
import { openHall, openTournament, prepareTournament } from '../tests/e2e/lib/salle.mjs';
import { printMappings, treePss } from './pss.mjs';

const runs = Number(process.env.DV_BENCH_RUNS ?? 3);
const settleMs = Number(process.env.DV_BENCH_SETTLE_MS ?? 5000);
const byMapping = process.env.DV_BENCH_MAPPINGS === '1';
const bare = process.env.DV_BARE_WINDOWS ?? join(root, 'build', 'bench', 'desktop_bare_two_windows');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measureProgram() {
  const app = await launch();
  try {
    const { driver } = app;
    await switchTo(driver, 'main');
    const { id } = await prepareTournament(driver, { rounds: 1, drawn: 0 });
    await switchTo(driver, 'main');
    await openTournament(driver, id);
    await openHall(driver);
    await switchTo(driver, 'ecran-salle');
    await pageOf(driver).find("//*[normalize-space()='Bienvenue']");
    await sleep(settleMs);
    return treePss(Number(readFileSync(join(app.dataDir, 'pid'), 'utf8')), { byMapping });
  } finally {
    await app.stop();
  }
}

async function measureBare() {
  const child = spawn(bare, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    await until('the bare program', () => out.includes('ready'), 30000);
    await sleep(settleMs);
    return treePss(child.pid, { byMapping });
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.on('exit', r));
  }
}

const program = [];
const baseline = [];
let last;
for (let i = 0; i < runs; i++) {
  const a = await measureProgram();
  const b = await measureBare();
  last = [a.mappings, b.mappings];
  program.push(a.mib);
  baseline.push(b.mib);
  console.log(`run ${i + 1}: program ${a.mib.toFixed(1)} MiB (${a.names.join(', ')}); bare ${b.mib.toFixed(1)} MiB (${b.names.join(', ')})`);
}
const spread = (xs, digits) => {
  const s = [...xs].sort((a, b) => a - b);
  return `min ${s[0].toFixed(digits)}  median ${median(xs).toFixed(digits)}  max ${s.at(-1).toFixed(digits)}`;
};
// Run by run: the pages of the libraries both map count less in PSS while other programs
// of the machine map them too, which moves both sides of one run alike.
console.log(`PSS with the main window and the hall open (MiB): program ${spread(program, 1)} | bare two-window program ${spread(baseline, 1)}`);
console.log(`  ratio, run by run: ${spread(program.map((p, i) => p / baseline[i]), 2)}  (target ≤ 1.2)`);
if (byMapping) printMappings('PSS by process and mapping, main window and hall, last run', ...last);
