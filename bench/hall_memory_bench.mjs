// Memory of the program with the main window and the hall display open, against a
// bare GTK + WebKit program with two windows on a static page, same run: PSS from
// /proc/PID/smaps_rollup summed over each program and its descendants (the web
// and network processes). Prints min / median / max of each and of the run-by-run
// ratio (target ≤ 1.2).
//   bench/hall_memory_bench.sh   (starts the display, then runs this file)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, switchTo, until, sleep, root } from '../tests/e2e/lib/harness.mjs';
import { pageOf } from '../tests/e2e/lib/page.mjs';
import { openHall, openTournament, prepareTournament } from '../tests/e2e/lib/salle.mjs';

const runs = Number(process.env.DV_BENCH_RUNS ?? 3);
const settleMs = Number(process.env.DV_BENCH_SETTLE_MS ?? 5000);
const bare = process.env.DV_BARE_WINDOWS ?? join(root, 'build', 'bench', 'desktop_bare_two_windows');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function children() {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command name may hold spaces and parentheses: the parent id follows the last ')'.
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch {}
  }
  return byParent;
}

/** PSS in MiB of a process and all its descendants, with their names. */
function treePss(pid) {
  const byParent = children();
  const all = [];
  const walk = (p) => {
    all.push(p);
    for (const c of byParent.get(p) ?? []) walk(c);
  };
  walk(pid);
  let kib = 0;
  const names = [];
  for (const p of all) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (!m) continue;
      kib += Number(m[1]);
      names.push(`${readFileSync(`/proc/${p}/comm`, 'utf8').trim()} ${(Number(m[1]) / 1024).toFixed(0)}`);
    } catch {}
  }
  return { mib: kib / 1024, names };
}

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
    return treePss(Number(readFileSync(join(app.dataDir, 'pid'), 'utf8')));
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
    return treePss(child.pid);
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.on('exit', r));
  }
}

const program = [];
const baseline = [];
for (let i = 0; i < runs; i++) {
  const a = await measureProgram();
  const b = await measureBare();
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
