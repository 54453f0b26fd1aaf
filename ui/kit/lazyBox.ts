import { useState } from 'react';

// The boxes of a long list (score cards, participant rows) are left undrawn while off
// screen, each holding the height it has once drawn at the list's width, so that the list
// keeps its height as it scrolls and nothing in sight moves but by the scroll. Boxes of one
// kind are drawn at one height: the first box of each kind is laid out as it is and
// measured, and the others hold its height. A kind stands for what decides a box's height
// at the list's width: what the list names (a card's messages, the length of texts whose
// only changing letters are figures, which all have one width here), and the height of a
// box's free text (a name), laid out alone at the width it wraps in. When the list's width
// changes (the window, the side bar), every kind is measured again and no box keeps the
// height it had at the old width. Every box laid out once would slow a long list's first
// drawing much more.

/** The content height a box holds before the first of its kind is measured. */
const FIRST_GUESS = 100;

/**
 * Marks the element of a box that shows its free text. It takes the whole width the text
 * may wrap in (in a row beside buttons, it grows to fill it).
 */
const LAZY_TEXT = 'data-lazy-text';

type BoxRef = (box: HTMLElement | null) => (() => void) | undefined;

interface Entry {
  base: string;
  text?: string;
  /** The kind at the list's width: the base, and the free text's height; unset while that is unread. */
  kind?: string;
}

const held = new WeakMap<HTMLElement, number>();

function hold(box: HTMLElement, height: number) {
  // Each change of a box's style is laid out again: none for the same height.
  if (held.get(box) === height && box.style.contentVisibility === 'auto') return;
  held.set(box, height);
  // A length alone, not "auto": the size a box was last drawn at may be that of an older
  // width, while the kind's height is true at this one.
  box.style.setProperty('contain-intrinsic-size', `${height}px`);
  box.style.setProperty('content-visibility', 'auto');
}

/**
 * WebKit keeps an undrawn box that has been drawn once at the size it was drawn at,
 * whatever size it is then told to hold, until the box is laid out hidden: the boxes are laid
 * out so, all at once, then left to be drawn again as they come into sight. Run once the
 * page is laid out (a size report), when that costs one layout of these boxes alone, their
 * content skipped.
 */
function forgetDrawnSizes(list: HTMLElement, boxes: HTMLElement[]) {
  // Those laid out whole (measured, or the row just saved) have no drawn size to forget.
  const undrawn = boxes.filter((box) => box.style.contentVisibility === 'auto');
  if (undrawn.length === 0) return;
  for (const box of undrawn) box.style.setProperty('content-visibility', 'hidden');
  void list.offsetHeight;
  for (const box of undrawn) box.style.setProperty('content-visibility', 'auto');
}

function drawWhole(box: HTMLElement) {
  held.delete(box);
  box.style.removeProperty('content-visibility');
  box.style.removeProperty('contain-intrinsic-size');
}

/**
 * The heights of texts laid out alone, as `sample` (an element that shows one) lays them
 * out at its width: copies of it in a hidden box of that width beside it, read at once.
 */
function textHeights(sample: HTMLElement, width: number, texts: string[]): number[] {
  const ruler = document.createElement('div');
  ruler.setAttribute('aria-hidden', 'true');
  ruler.style.cssText = `position:absolute;left:0;top:0;width:${width}px;height:0;overflow:hidden;visibility:hidden;contain:strict;pointer-events:none`;
  const copies = texts.map((text) => {
    const copy = sample.cloneNode(false) as HTMLElement;
    copy.removeAttribute(LAZY_TEXT);
    copy.style.display = 'block';
    copy.textContent = text;
    return copy;
  });
  ruler.append(...copies);
  sample.parentElement!.append(ruler);
  const heights = copies.map((c) => c.getBoundingClientRect().height);
  ruler.remove();
  return heights;
}

export interface LazyBoxes {
  /**
   * The ref of a box of this kind; `text`, the free text it shows in its element marked
   * `data-lazy-text`, which may wrap (one function per kind and text, kept for the list's life).
   */
  box: (kind: string, text?: string) => BoxRef;
}

export function createLazyBoxes(): LazyBoxes {
  const entries = new Map<HTMLElement, Entry>();
  const heights = new Map<string, number>();
  const members = new Map<string, Set<HTMLElement>>();
  const measuring = new Map<string, HTMLElement>(); // kind → its box laid out whole
  const unread = new Set<HTMLElement>(); // boxes whose free text's height is not read yet
  const textHeight = new Map<string, number>(); // at `textWidth`
  let textWidth = -1;
  // A box with a free text kept laid out whole: where the texts' width and look are read.
  let sample: HTMLElement | null = null;
  let list: HTMLElement | null = null;
  let listWidth = -1;
  // Boxes that may have been drawn at an older width, until they hold a height of this one.
  const drawnBefore = new Set<HTMLElement>();
  const refs = new Map<string, BoxRef>();

  const sizes =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((reports) => {
          // The list first: a new width makes every height measured again.
          const listReport = reports.find((r) => r.target === list);
          if (listReport) {
            reportAsked = false;
            listResized(listReport.contentRect.width);
          }
          for (const report of reports) {
            const box = report.target as HTMLElement;
            const kind = entries.get(box)?.kind;
            const height = report.contentRect.height;
            // Not laid out yet (a hidden panel): wait for its first size.
            if (box === list || kind === undefined || measuring.get(kind) !== box || height <= 0)
              continue;
            stopMeasuring(kind, box);
            heights.set(kind, height);
            for (const other of members.get(kind) ?? []) if (other !== sample) hold(other, height);
          }
          if (drawnBefore.size > 0) forgetSizesOfOldWidth();
        });

  const forgetSizesOfOldWidth = () => {
    const ready = [...drawnBefore].filter((box) => {
      const kind = entries.get(box)?.kind;
      return kind === undefined ? !entries.has(box) : heights.has(kind);
    });
    for (const box of ready) drawnBefore.delete(box);
    forgetDrawnSizes(list!, ready);
  };

  // Measured at its own height, not stretched to a taller neighbour's (a grid's row): the
  // boxes of a row hold their own heights, and the row the tallest of them, as drawn.
  const measure = (kind: string, box: HTMLElement) => {
    measuring.set(kind, box);
    box.style.removeProperty('content-visibility');
    box.style.setProperty('height', 'max-content');
    sizes!.observe(box);
  };

  const stopMeasuring = (kind: string, box: HTMLElement) => {
    sizes!.unobserve(box);
    measuring.delete(kind);
    box.style.removeProperty('height');
  };

  const place = (box: HTMLElement, kind: string, guess = FIRST_GUESS) => {
    entries.get(box)!.kind = kind;
    let group = members.get(kind);
    if (!group) members.set(kind, (group = new Set()));
    group.add(box);
    const known = heights.get(kind);
    if (box === sample) {
      if (known === undefined && !measuring.has(kind)) measure(kind, box);
    } else if (known !== undefined) hold(box, known);
    else if (measuring.has(kind)) hold(box, guess);
    else measure(kind, box);
  };

  const leaveKind = (box: HTMLElement) => {
    const entry = entries.get(box);
    const kind = entry?.kind;
    if (!entry || kind === undefined) return;
    entry.kind = undefined;
    const group = members.get(kind)!;
    group.delete(box);
    if (measuring.get(kind) !== box) return;
    stopMeasuring(kind, box);
    // Another box of the kind is measured in its place.
    const next = group.values().next();
    if (!next.done) measure(kind, next.value);
  };

  /** Reads the heights of the free texts not read yet, then gives their boxes a kind. */
  const readTexts = () => {
    const shown = sample?.querySelector<HTMLElement>(`[${LAZY_TEXT}]`);
    const width = shown?.getBoundingClientRect().width ?? 0;
    if (!shown || width <= 0) return; // no text laid out yet: at the next report
    if (Math.abs(width - textWidth) >= 0.5) {
      textWidth = width;
      textHeight.clear();
      for (const [box, entry] of entries)
        if (entry.text !== undefined && !unread.has(box)) {
          leaveKind(box);
          unread.add(box);
        }
    }
    if (unread.size === 0) return;
    const texts = [
      ...new Set([...unread].map((b) => entries.get(b)!.text!).filter((t) => !textHeight.has(t))),
    ];
    textHeights(shown, width, texts).forEach((h, i) => textHeight.set(texts[i], Math.round(h)));
    for (const box of unread) {
      const { base, text } = entries.get(box)!;
      place(box, `${base}|${textHeight.get(text!)}`);
    }
    unread.clear();
  };

  const listResized = (width: number) => {
    if (width <= 0) return; // hidden: measured once shown
    if (listWidth >= 0 && Math.abs(width - listWidth) >= 0.5) {
      // Each kind measured again at this width, its boxes holding the old height meanwhile.
      const was = new Map(heights);
      heights.clear();
      for (const [kind, box] of measuring) stopMeasuring(kind, box);
      members.clear();
      for (const [box, entry] of entries) {
        drawnBefore.add(box);
        const kind = entry.kind;
        if (kind === undefined) continue;
        entry.kind = undefined;
        if (entry.text === undefined) place(box, kind, was.get(kind));
        else unread.add(box);
      }
      textWidth = -1;
    }
    listWidth = width;
    readTexts();
  };

  /** Asks for a report of the list once laid out (a new observation always reports). */
  let reportAsked = false;
  const askForReport = () => {
    if (reportAsked) return;
    reportAsked = true;
    sizes!.unobserve(list!);
    sizes!.observe(list!);
  };

  const attach = (box: HTMLElement, base: string, text?: string) => {
    entries.set(box, { base, text });
    if (!list && box.parentElement) {
      list = box.parentElement;
      sizes!.observe(list);
    }
    if (text === undefined) {
      place(box, base);
      return;
    }
    if (!sample) {
      sample = box;
      drawWhole(box);
    }
    const known = textHeight.get(text);
    if (known !== undefined) place(box, `${base}|${known}`);
    else {
      unread.add(box);
      if (box !== sample) hold(box, FIRST_GUESS);
      if (list) askForReport();
    }
  };

  const detach = (box: HTMLElement) => {
    leaveKind(box);
    entries.delete(box);
    unread.delete(box);
    // Whatever the element shows next (the row just saved, laid out where it stands).
    drawWhole(box);
    if (box !== sample) return;
    sample = null;
    for (const [other, entry] of entries) {
      if (entry.text === undefined) continue;
      sample = other;
      drawWhole(other);
      const kind = entry.kind;
      if (kind !== undefined && !heights.has(kind) && !measuring.has(kind)) measure(kind, other);
      break;
    }
  };

  return {
    box: (kind, text) => {
      const key = text === undefined ? kind : `${kind}\u0000${text}`;
      let ref = refs.get(key);
      if (!ref) {
        ref = (box) => {
          if (!box || !sizes) return undefined;
          attach(box, kind, text);
          return () => detach(box);
        };
        refs.set(key, ref);
      }
      return ref;
    },
  };
}

/** The lazy boxes of one list, for the life of the component that draws it. */
export function useLazyBoxes(): LazyBoxes {
  const [boxes] = useState(createLazyBoxes);
  return boxes;
}
