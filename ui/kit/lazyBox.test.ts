import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubResizeObserver, type Observer } from '../test/resizeObservers';
import { createLazyBoxes } from './lazyBox';

// The size reports are given by the test: a list's width, a measured box's height.
let observers: Observer[];
function report(target: Element, size: { width?: number; height?: number }) {
  for (const o of observers)
    if (o.watched.has(target))
      o.callback(
        [
          { target, contentRect: { width: 0, height: 0, ...size } },
        ] as unknown as ResizeObserverEntry[],
        {} as ResizeObserver,
      );
}

// A text's drawn width: "W" is ten times as wide as any other letter. Laid out alone, it
// takes 20 px a line at the width of the element marked for it in the list's rows.
let textWidth = 200;
const drawnWidth = (text: string) => [...text].reduce((w, c) => w + (c === 'W' ? 60 : 5), 0);

beforeEach(() => {
  textWidth = 200;
  observers = stubResizeObserver();
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    const text = this.textContent ?? '';
    const width = this.hasAttribute('data-lazy-text') ? textWidth : 0;
    const height = 20 * Math.max(1, Math.ceil(drawnWidth(text) / textWidth));
    return { width, height } as DOMRect;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

/** A list of boxes in the page, each given its ref. */
function listOf(count: number, ref: (box: HTMLElement, i: number) => void, texts?: string[]) {
  const list = document.createElement('ul');
  document.body.append(list);
  const boxes = Array.from({ length: count }, (_, i) => {
    const box = document.createElement('li');
    if (texts) {
      const span = document.createElement('span');
      span.setAttribute('data-lazy-text', '');
      span.textContent = texts[i];
      box.append(span);
    }
    list.append(box);
    return box;
  });
  boxes.forEach(ref);
  return { list, boxes };
}

const measured = (boxes: HTMLElement[]) =>
  boxes.flatMap((b, i) => (b.style.height === 'max-content' ? [i] : []));
// The height each box holds while undrawn (whether a size it was drawn at is kept too is
// the browser's part, seen end to end).
const heldAt = (boxes: HTMLElement[]) =>
  boxes.map((b) =>
    b.style.contentVisibility === 'auto'
      ? b.style.containIntrinsicSize.replace(/^auto /, '')
      : 'drawn whole',
  );

describe('lazy boxes', () => {
  it('the first box of a kind is measured and the others hold its height; a new width measures again', () => {
    const lazy = createLazyBoxes();
    const { list, boxes } = listOf(3, (box) => lazy.box('card')(box));
    report(list, { width: 500 });
    expect(measured(boxes)).toEqual([0]);
    report(boxes[0], { height: 60 });
    expect(measured(boxes)).toEqual([]);
    expect(heldAt(boxes)).toEqual(['60px', '60px', '60px']);

    // The list grows (a box added, say): the same width, nothing measured again.
    report(list, { width: 500, height: 900 });
    expect(measured(boxes)).toEqual([]);

    // Narrower (the window, the side bar): measured again, and every box holds the new
    // height, not the one it had or was drawn at.
    report(list, { width: 400 });
    expect(measured(boxes)).toEqual([0]);
    report(boxes[0], { height: 80 });
    expect(heldAt(boxes)).toEqual(['80px', '80px', '80px']);
  });

  it('texts of one length are of a kind by the lines they take at the width they wrap in', () => {
    const lazy = createLazyBoxes();
    const texts = ['WWWW', 'iiii', 'WWWW', 'iiii'];
    const { list, boxes } = listOf(4, (box, i) => lazy.box('row', texts[i])(box), texts);
    report(list, { width: 500 });
    // The first row is kept drawn whole: its text's width is read there. Four W take two
    // lines at 200 px, four i one.
    expect(heldAt(boxes)).toEqual(['drawn whole', 'drawn whole', '100px', '100px']);
    expect(measured(boxes)).toEqual([0, 1]);
    report(boxes[0], { height: 40 });
    report(boxes[1], { height: 20 });
    expect(heldAt(boxes)).toEqual(['drawn whole', '20px', '40px', '20px']);

    // Twice as wide, four W take one line too: one kind, measured again.
    textWidth = 400;
    report(list, { width: 700 });
    expect(measured(boxes)).toEqual([0]);
    report(boxes[0], { height: 20 });
    expect(heldAt(boxes)).toEqual(['drawn whole', '20px', '20px', '20px']);
  });
});
