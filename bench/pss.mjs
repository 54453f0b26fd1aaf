// Proportional set size (PSS) of a program: the process and every process under it
// (the web and network processes), from /proc. Optionally by mapping too.
import { readFileSync, readdirSync } from 'node:fs';

/** The process and all its descendants. */
function processTree(pid) {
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
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(byParent.get(tree[i]) ?? []));
  return tree;
}

/** Sums PSS (KiB) by process role and mapping: a file by its name, all anonymous memory as one. */
function addMappings(into, role, smaps) {
  let name = null;
  for (const line of smaps.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const path = head[1];
      name = !path || path.startsWith('[') ? 'anonymous' : path.slice(path.lastIndexOf('/') + 1);
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss && name) into.set(`${role}|${name}`, (into.get(`${role}|${name}`) ?? 0) + Number(pss[1]));
  }
}

/**
 * PSS in MiB of the program at `pid`, with each process's share ("WebKitWebProcess 168");
 * with `byMapping`, also KiB by "role|mapping", the role being UI for `pid` itself.
 */
export function treePss(pid, { byMapping = false } = {}) {
  let kib = 0;
  const names = [];
  const mappings = new Map();
  for (const p of processTree(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (!m) continue;
      kib += Number(m[1]);
      const comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      names.push(`${comm} ${(Number(m[1]) / 1024).toFixed(0)}`);
      if (byMapping) addMappings(mappings, p === pid ? 'UI' : comm, readFileSync(`/proc/${p}/smaps`, 'utf8'));
    } catch {}
  }
  return { mib: kib / 1024, names, mappings };
}

/** Two programs' mappings side by side, where either holds at least 1 MiB, largest difference first. */
export function printMappings(title, program, bare) {
  const rows = [...new Set([...program.keys(), ...bare.keys()])]
    .map((k) => [k, (program.get(k) ?? 0) / 1024, (bare.get(k) ?? 0) / 1024])
    .filter(([, a, b]) => a >= 1 || b >= 1)
    .sort((x, y) => Math.abs(y[1] - y[2]) - Math.abs(x[1] - x[2]));
  console.log(`${title} (MiB): program | bare | difference`);
  for (const [k, a, b] of rows) {
    console.log(`  ${k.replace('|', '  ').padEnd(48)} ${a.toFixed(1).padStart(7)} ${b.toFixed(1).padStart(7)} ${(a - b).toFixed(1).padStart(7)}`);
  }
}
