// The pages' folders depend on each other one way only: the widget kit imports no page,
// the page ids import nothing, and only tests use the test helpers. Read from the sources'
// own import lines, so a new import that breaks a rule fails here.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const UI = resolve(__dirname, '..');
const PAGE_FOLDERS = ['shell', 'concours', 'parties', 'salle'];

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    if (e.name === 'node_modules' || e.name === 'dist') return [];
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.tsx?$/.test(e.name) ? [path] : [];
  });
}

/** The relative import specifiers of a module: static, side-effect, re-export and dynamic. */
export function importsOf(source: string): string[] {
  const found: string[] = [];
  const pattern = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"](\.{1,2}\/[^'"]+)['"]/g;
  for (const m of source.matchAll(pattern)) found.push(m[1]);
  return found;
}

/** The folder of a path under ui/ (its first segment), or null for the files at the top. */
function folderOf(path: string): string | null {
  const parts = relative(UI, path).split(/[\\/]/);
  return parts.length > 1 ? parts[0] : null;
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path);

interface Edge {
  from: string;
  to: string;
  module: string;
  imported: string;
}

/** Every import of one folder's module from another folder. Test files are left out: they
 *  sit beside what they test and nothing imports them. */
function folderEdges(): Edge[] {
  const edges: Edge[] = [];
  for (const file of sources(UI).filter((f) => !isTest(f))) {
    const from = folderOf(file);
    if (from === null) continue;
    for (const spec of importsOf(readFileSync(file, 'utf8'))) {
      const target = resolve(dirname(file), spec.split('?')[0]);
      const to = folderOf(target);
      if (to !== null && to !== from)
        edges.push({ from, to, module: relative(UI, file), imported: relative(UI, target) });
    }
  }
  return edges;
}

/** The pairs of folders that import each other, each with one import of either way. */
export function twoWayPairs(edges: readonly Edge[]): string[] {
  const pairs = new Map<string, string>();
  for (const e of edges) {
    const back = edges.find((b) => b.from === e.to && b.to === e.from);
    const pair = `${e.from} ⇄ ${e.to}`;
    if (back && e.from < e.to && !pairs.has(pair))
      pairs.set(pair, `${pair} (${e.module} → ${e.imported}; ${back.module} → ${back.imported})`);
  }
  return [...pairs.values()];
}

describe('import lines', () => {
  it.each([
    ["import { a } from '../lib/bridge';", ['../lib/bridge']],
    ["import type { B } from './b';", ['./b']],
    ["import '../assets/kit.css';", ['../assets/kit.css']],
    ["const P = onFirstUse(() => import('../parties/PartiesPage'));", ['../parties/PartiesPage']],
    ['export { c } from "./c";', ['./c']],
    ["import svg from '../public/logo.svg?raw';", ['../public/logo.svg?raw']],
    ["import { useState } from 'react';", []],
  ])('%s', (line, expected) => {
    expect(importsOf(line)).toEqual(expected);
  });

  it('a two-way pair is found, and one-way imports are not', () => {
    const edge = (from: string, to: string) => ({
      from,
      to,
      module: `${from}/m.ts`,
      imported: `${to}/n.ts`,
    });
    expect(
      twoWayPairs([edge('shell', 'salle'), edge('salle', 'shell'), edge('shell', 'lib')]),
    ).toEqual(['salle ⇄ shell (salle/m.ts → shell/n.ts; shell/m.ts → salle/n.ts)']);
    expect(twoWayPairs([edge('shell', 'kit'), edge('kit', 'lib')])).toEqual([]);
  });
});

describe('folders of the pages', () => {
  const edges = folderEdges();
  const describeEdges = (list: Edge[]) => list.map((e) => `${e.module} → ${e.imported}`);

  it('sees the imports between folders', () => {
    // A reader that found nothing would pass every rule below.
    expect(edges.some((e) => e.from === 'shell' && e.to === 'kit')).toBe(true);
  });

  it('never import each other both ways', () => {
    expect(twoWayPairs(edges)).toEqual([]);
  });

  it('the widget kit imports no page', () => {
    expect(
      describeEdges(edges.filter((e) => e.from === 'kit' && PAGE_FOLDERS.includes(e.to))),
    ).toEqual([]);
  });

  it('the page state imports no page and no widget', () => {
    expect(
      describeEdges(
        edges.filter((e) => e.from === 'navigation' && [...PAGE_FOLDERS, 'kit'].includes(e.to)),
      ),
    ).toEqual([]);
  });

  it('only tests use the test helpers', () => {
    expect(describeEdges(edges.filter((e) => e.to === 'test' && e.from !== 'test'))).toEqual([]);
  });

  it('the page ids import nothing', () => {
    expect(readFileSync(join(UI, 'navigation/pageIds.ts'), 'utf8')).not.toMatch(
      /^\s*import\b|\bfrom\s*['"]/m,
    );
  });
});
