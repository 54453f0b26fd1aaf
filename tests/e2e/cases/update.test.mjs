// An update that cannot be installed never keeps the hall from its program: the
// splash shows its error, then the main window opens. Against an update server of
// our own on loopback (the program honours DV_UPDATE_TEST_* under --automation
// only; installers are still checked against the build's own key).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:https';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, switchTo, pages, until, call, root } from '../lib/harness.mjs';

const fixtures = join(root, 'tests', 'updater', 'fixtures');
const installer = readFileSync(join(fixtures, 'installer.sh'));
// Signed with a test key, not the build's: the check must refuse it.
const otherKeySignature = readFileSync(join(fixtures, 'installer.sh.minisig')).toString('base64');

/** An https server on 127.0.0.1 with a fresh self-signed certificate, offering version
 *  9.9.9 whose installer is served by `serveInstaller(res)`. */
async function updateServer(t, serveInstaller) {
  const dir = mkdtempSync(join(tmpdir(), 'dv-e2e-update-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=donnevale update test',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-addext', 'basicConstraints=critical,CA:TRUE'], { stdio: 'ignore' });
  const requested = [];
  const open = new Set();
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    requested.push(req.url);
    if (req.url === '/updates/latest.json') {
      const { port } = server.address();
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({
        version: '9.9.9',
        notes: 'Essai',
        pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${port}/downloads/installer.sh`, signature: otherKeySignature } },
      }));
    } else if (req.url === '/downloads/installer.sh') {
      serveInstaller(res);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  server.on('connection', (s) => { open.add(s); s.on('close', () => open.delete(s)); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => { for (const s of open) s.destroy(); server.close(); });
  return {
    requested,
    env: {
      DV_UPDATE_TEST_ENDPOINT: `https://127.0.0.1:${server.address().port}/updates/latest.json`,
      DV_UPDATE_TEST_CA: cert,
      NO_PROXY: '127.0.0.1',
      no_proxy: '127.0.0.1',
      DV_UPDATER_TEST_MARKER: join(dir, 'installed.marker'),
    },
    marker: join(dir, 'installed.marker'),
  };
}

/** Drives the start to its end: the installer is fetched, refused, and the main
 *  window opens (the splash's error status in between is the pages' own test). */
async function failedUpdateOpensMain(t, serveInstaller, mainWithinMs) {
  const server = await updateServer(t, serveInstaller);
  const app = await launch({ env: server.env });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', mainWithinMs);
  assert.ok(server.requested.includes('/downloads/installer.sh'), 'the installer was asked for');
  await until('the splash window to close', async () => !(await pages(driver)).has('splash'), 10000);
  await switchTo(driver, 'main');
  assert.deepEqual(await call(driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
  assert.equal(existsSync(server.marker), false, 'nothing was installed');
  assert.equal(app.exitCode(), null, 'the program runs on');
}

test('an installer whose signature does not verify is refused, and the main window opens', async (t) => {
  await failedUpdateOpensMain(t, (res) => res.end(installer), 30000);
});

test('an installer that trickles one byte a second is given up, and the main window opens', async (t) => {
  // Past its first 15 s a download must keep up with its bound: this one is given up
  // a little after 15 s, long before it would end.
  const body = Buffer.concat([installer, Buffer.alloc(100000, 0x23)]);
  await failedUpdateOpensMain(t, (res) => {
    res.setHeader('Content-Length', body.length);
    let i = 0;
    const timer = setInterval(() => {
      if (res.destroyed || i >= body.length) return clearInterval(timer);
      res.write(body.subarray(i, i + 1));
      i += 1;
    }, 1000);
    res.on('close', () => clearInterval(timer));
  }, 60000);
});
