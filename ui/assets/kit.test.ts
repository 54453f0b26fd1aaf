// kit.css must carry the style sheet of every kit component the pages use and of every
// component those are built from, and no other: a page taking a new kit component fails
// here until its sheet is added.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const kit = join(ui, 'node_modules', '@mantine', 'core');

// Parts that the used components can draw but the pages never ask for.
const NOT_DRAWN = [
  'components/Menu/MenuSearch/', // a search field inside a menu
  'components/ScrollArea/', // the dialog's optional scroll area; the pages keep its plain one
];

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** The kit's names that the pages import (values, not types). */
function usedNames(): Set<string> {
  const names = new Set<string>();
  for (const dir of ['shell', 'concours', 'parties', 'salle', 'lib'])
    for (const file of sources(join(ui, dir)))
      for (const m of readFileSync(file, 'utf8').matchAll(
        /import\s*\{([^}]*)\}\s*from\s*'@mantine\/core'/g,
      ))
        for (const part of m[1].split(','))
          if (part.trim() && !part.trim().startsWith('type '))
            names.add(part.trim().split(/\s+as\s+/)[0]);
  return names;
}

/** The component sheets (by name) reached from the kit's modules of those names. */
function neededSheets(names: Set<string>): Set<string> {
  const index = readFileSync(join(kit, 'esm', 'index.mjs'), 'utf8');
  const stack: string[] = [];
  for (const m of index.matchAll(/import\s*\{([^}]*)\}\s*from\s*"(\.[^"]+)"/g))
    if (m[1].split(',').some((n) => names.has(n.trim()))) stack.push(join(kit, 'esm', m[2]));
  const seen = new Set<string>();
  const sheets = new Set<string>();
  while (stack.length > 0) {
    const file = stack.pop()!;
    if (seen.has(file) || !existsSync(file) || NOT_DRAWN.some((p) => file.includes(p))) continue;
    seen.add(file);
    for (const m of readFileSync(file, 'utf8').matchAll(
      /(?:import|export)\s*(?:[^'"]*?from\s*)?"(\.[^"]+)"/g,
    )) {
      const target = resolve(dirname(file), m[1]);
      if (target.endsWith('.module.css.mjs'))
        sheets.add(target.split('/').pop()!.replace('.module.css.mjs', ''));
      stack.push(target);
    }
  }
  return sheets;
}

describe('the kit style sheet', () => {
  it('imports the sheets of the kit components in use, and only those', () => {
    const imported = [
      ...readFileSync(join(ui, 'assets', 'kit.css'), 'utf8').matchAll(
        /@import "@mantine\/core\/styles\/([^"]+)\.layer\.css"/g,
      ),
    ].map((m) => m[1]);
    const names = usedNames();
    expect(names.has('Button')).toBe(true); // the scan finds the pages' imports
    const base = ['baseline', 'default-css-variables', 'global'];
    expect(new Set(imported)).toEqual(new Set([...base, ...neededSheets(names)]));
    for (const sheet of imported)
      expect(existsSync(join(kit, 'styles', `${sheet}.layer.css`))).toBe(true);
  });
});
