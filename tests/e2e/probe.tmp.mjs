import { launch, switchTo, until, sleep, call } from './lib/harness.mjs';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
const app = await launch({ env: process.env.BARE ? { DV_PROGRAM: process.env.BARE } : {} });
const pid = Number(readFileSync(join(app.dataDir, 'pid'), 'utf8'));
if (!process.env.BARE) { await switchTo(app.driver, 'main', 20000); await until('one', async () => (await call(app.driver, 'plugin:window|get_all_windows')).ok?.length === 1); }
await sleep(2000);
const parents = new Map();
for (const n of readdirSync('/proc')) { if (!/^\d+$/.test(n)) continue; try { const s = readFileSync(`/proc/${n}/stat`, 'utf8'); parents.set(Number(n), Number(s.slice(s.lastIndexOf(')') + 2).split(' ')[1])); } catch {} }
const tree = [pid]; for (let i = 0; i < tree.length; i++) for (const [c, p] of parents) if (p === tree[i]) tree.push(c);
for (const p of tree) { try { const r = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'); const g = (k) => (/^${k}:\s+(\d+)/m.exec(r)||[])[1]; console.log(p, readFileSync(`/proc/${p}/comm`,'utf8').trim(), 'Pss', (/^Pss:\s+(\d+)/m.exec(r)||[])[1], 'anon', (/^Pss_Anon:\s+(\d+)/m.exec(r)||[])[1], 'file', (/^Pss_File:\s+(\d+)/m.exec(r)||[])[1], 'shmem', (/^Pss_Shmem:\s+(\d+)/m.exec(r)||[])[1]); } catch {} }
if (process.env.SMAPS) { const s = readFileSync(`/proc/${process.env.SMAPS === 'web' ? tree.find((p)=>readFileSync(`/proc/${p}/comm`,'utf8').startsWith('WebKitWebProces')) : pid}/smaps`, 'utf8'); const blocks = s.split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/); const rows = blocks.map((b) => [Number((/^Pss:\s+(\d+)/m.exec(b)||[0,0])[1]), b.split('\n')[0].slice(73) || '[anon]']); const agg = new Map(); for (const [k, n] of rows) agg.set(n, (agg.get(n)||0)+k); console.log([...agg].sort((a,b)=>b[1]-a[1]).slice(0,15).map(([n,k])=>`${k} ${n}`).join('\n')); }
await app.stop();
