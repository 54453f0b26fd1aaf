// A small W3C WebDriver client over WebKitWebDriver, and the program started under
// Xvfb with a window manager, for the frame's end-to-end tests.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const root = resolve(import.meta.dirname, '../../..');
export const artifacts = join(root, 'tests/e2e/artifacts');

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

async function freeDisplay() {
  for (let n = 90 + Math.floor(Math.random() * 100); ; n++) {
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
}

function run(cmd, args, env) {
  const p = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  p.output = '';
  p.stdout.on('data', (d) => (p.output += d));
  p.stderr.on('data', (d) => (p.output += d));
  return p;
}

async function until(what, fn, timeoutMs = 15000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(stepMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ''}`);
}
export { until };

/** Starts Xvfb (with the given screen size), openbox and WebKitWebDriver. */
export async function startDisplay({ width = 1600, height = 1000 } = {}) {
  const display = `:${await freeDisplay()}`;
  const procs = [];
  const xvfb = run('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], process.env);
  procs.push(xvfb);
  const env = { ...process.env, DISPLAY: display };
  await until('Xvfb', () => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`));
  procs.push(run('openbox', [], env));
  await sleep(300);
  return {
    display,
    env,
    /** Splits the screen into monitors, as a second screen would. */
    async setMonitors(monitors) {
      for (const [i, m] of monitors.entries()) {
        const p = run('xrandr', ['--setmonitor', `E2E-${i}`, `${m.width}/300x${m.height}/200+${m.x}+${m.y}`, i === 0 ? 'screen' : 'none'], env);
        await new Promise((r) => p.on('close', r));
      }
      if (monitors.length) {
        const p = run('xrandr', ['--output', 'screen', '--primary'], env);
        await new Promise((r) => p.on('close', r));
      }
    },
    stop() {
      for (const p of procs.reverse()) p.kill('SIGTERM');
    },
  };
}

/** Starts the program under WebKitWebDriver and opens a session on it. */
export async function startProgram(display, binary = process.env.DV_BINARY ?? join(root, 'build/donnevale')) {
  const data = mkdtempSync(join(tmpdir(), 'dv-e2e-'));
  const port = await freePort();
  const env = { ...display.env, XDG_DATA_HOME: data, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
  const driver = run('WebKitWebDriver', [`--port=${port}`], env);
  const base = `http://127.0.0.1:${port}`;
  await until('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok);

  async function call(method, path, body) {
    const res = await fetch(`${base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  const created = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      },
    },
  });
  const sid = created.sessionId;
  const s = (p) => `/session/${sid}${p}`;
  const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

  const session = {
    data,
    driver,
    exec: (script, args = []) => call('POST', s('/execute/sync'), { script, args }),
    execAsync: (script, args = []) => call('POST', s('/execute/async'), { script, args }),
    handles: () => call('GET', s('/window/handles')),
    switchTo: (handle) => call('POST', s('/window'), { handle }),
    async find(xpath) {
      const v = await call('POST', s('/element'), { using: 'xpath', value: xpath });
      return v[ELEMENT];
    },
    async findAll(xpath) {
      const v = await call('POST', s('/elements'), { using: 'xpath', value: xpath });
      return v.map((e) => e[ELEMENT]);
    },
    async waitFor(xpath, timeoutMs = 10000) {
      return until(xpath, async () => (await session.findAll(xpath))[0], timeoutMs);
    },
    click: (el) => call('POST', s(`/element/${el}/click`), {}),
    text: (el) => call('GET', s(`/element/${el}/text`)),
    async screenshot(name) {
      const b64 = await call('GET', s('/screenshot'));
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name}.png`);
      writeFileSync(file, Buffer.from(b64, 'base64'));
      return file;
    },
    /** Switches to the window whose page runs under the given label. */
    async useWindow(label, timeoutMs = 15000) {
      return until(`window ${label}`, async () => {
        for (const h of await session.handles()) {
          await session.switchTo(h);
          const l = await session.exec('return window.__DV_IPC__ ? window.__DV_IPC__.label : null;').catch(() => null);
          if (l === label) return h;
        }
        return null;
      }, timeoutMs, 250);
    },
    /** Calls a program command from the current page, through its bridge. */
    invoke: (cmd, args = {}) =>
      session.execAsync(
        'const done = arguments[arguments.length - 1];' +
          'window.__DV_IPC__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e) }));',
        [cmd, args],
      ),
    async stop() {
      await call('DELETE', s('')).catch(() => {});
      driver.kill('SIGTERM');
      rmSync(data, { recursive: true, force: true });
    },
  };
  return session;
}
