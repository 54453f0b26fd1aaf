// Page helpers over one driver session, shared by the test files: find by XPath
// (the first match that is drawn), click, type, run a script, read the header, and
// save a screenshot to tests/e2e/artifacts/ for a person to look at.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { root, until } from './harness.mjs';

export const artifacts = join(root, 'tests', 'e2e', 'artifacts');

/** An XPath string literal for any text (quotes of both kinds included). */
export function xpathText(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split("'").map((part) => `'${part}'`).join(`, "'", `)})`;
}

export function pageOf(driver) {
  const ids = (found) => found.map((e) => Object.values(e)[0]);
  // The element's own check (WebDriver's "displayed" says no to some drawn elements here);
  // an option of a closed list counts as drawn.
  const drawn = (id) =>
    driver.executeScript("const e = arguments[0]; return e.tagName === 'OPTION' || e.checkVisibility();", [{ 'element-6066-11e4-a52e-4f735466cecf': id }]);
  const p = {
    findAll: async (xpath) => ids(await driver.findElements('xpath', xpath)),
    /** The first match that is drawn (hidden copies, such as the narrow window's side bar, are skipped). */
    find: (xpath, timeoutMs = 10000) =>
      until(xpath, async () => {
        for (const id of await p.findAll(xpath)) if (await drawn(id)) return id;
        return null;
      }, timeoutMs),
    /** Waits until nothing drawn matches. */
    gone: (xpath, timeoutMs = 10000) =>
      until(`no ${xpath}`, async () => {
        for (const id of await p.findAll(xpath)) if (await drawn(id)) return false;
        return true;
      }, timeoutMs),
    click: async (xpath) => driver.elementClick(await p.find(xpath)),
    /** Clears a field, then types into it as a user does (key events included). */
    type: async (xpath, text) => {
      const id = await p.find(xpath);
      await driver.elementClear(id);
      if (text !== '') await driver.elementSendKeys(id, text);
      return id;
    },
    text: async (xpath) => driver.getElementText(await p.find(xpath)),
    /** From now on, notes what the page's security policy refuses (read by `refusals`). */
    watchRefusals: () =>
      driver.executeScript(
        `if (window.__dvRefused) return;
         window.__dvRefused = [];
         document.addEventListener('securitypolicyviolation', (e) => window.__dvRefused.push(e.effectiveDirective + ' ' + e.blockedURI.slice(0, 80)));`,
        [],
      ),
    /** What the page's security policy refused: reports kept since its document started, and what `watchRefusals` saw. */
    refusals: () =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const seen = [];
         const o = new ReportingObserver((reports) => seen.push(...reports), { types: ['csp-violation'], buffered: true });
         o.observe();
         setTimeout(() => {
           o.disconnect();
           done([...seen.map((r) => r.body.effectiveDirective + ' ' + r.body.blockedURL.slice(0, 80)), ...(window.__dvRefused ?? [])]);
         }, 300);`,
        [],
      ),
    exec: (script, args = []) => driver.executeScript(script, args),
    /**
     * Heights read while a scroller goes through its content: at its top, after each step of
     * half its height down to its end (and up again, with `back`), each once the page has
     * rendered twice (a box's drawing is decided at the next rendering). `scroller` and
     * `height` are page expressions; `height` may name `scroller`.
     */
    heightsWhileScrolling: (scroller, height, { back = false } = {}) =>
      driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const scroller = ${scroller};
        const height = () => ${height};
        const rendered = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        (async () => {
          scroller.scrollTop = 0;
          await rendered();
          const heights = [height()];
          const step = Math.floor(scroller.clientHeight / 2);
          for (const dir of ${back ? '[1, -1]' : '[1]'}) {
            for (let i = 0; i < 200; i++) {
              const before = scroller.scrollTop;
              scroller.scrollTop += dir * step;
              await rendered();
              heights.push(height());
              if (scroller.scrollTop === before) break;
            }
          }
          done(heights.map(Math.round));
        })();`, []),
    heading: () => p.exec('const h = document.querySelector("header h1"); return h ? h.textContent : null;'),
    waitHeading: (text, timeoutMs = 10000) => until(`heading ${text}`, async () => (await p.heading()) === text, timeoutMs),
    trail: () =>
      p.exec('return Array.from(document.querySelectorAll(\'nav[aria-label="Fil d’Ariane"] li:not([aria-hidden])\')).map((li) => li.textContent);'),
    async screenshot(name) {
      // The web view's screenshot waits for the next frame, which a page holding a
      // scrolled inner panel may not draw on its own: keep frames coming while it is taken.
      await p.exec(`let n = 0;
        const step = () => { document.body.style.opacity = n++ % 2 ? '1' : '0.999'; if (n < 120) requestAnimationFrame(step); else document.body.style.opacity = ''; };
        requestAnimationFrame(step);`);
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, `${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
    },
  };
  return p;
}
