import { useState } from 'react';

// The boxes of a long list (score cards, participant rows) are left undrawn while off
// screen, each holding the height it will have once drawn, so that the list keeps its
// height as it scrolls (and what stands below does not move). Boxes of one kind (a kind
// the list gives: what decides a box's height, such as its message and the length of its
// texts) are drawn at one height: the first box of each kind is laid out as it is, and its
// height is held by the others, and by itself once it leaves the screen. Every box laid
// out once would slow a long list's first drawing much more.

/** The content height a box holds before the first of its kind is measured. */
const FIRST_GUESS = 100;

type BoxRef = (box: HTMLElement | null) => (() => void) | undefined;

const held = new WeakMap<HTMLElement, number>();

function hold(box: HTMLElement, height: number) {
  // Each change of a box's style is laid out again: none for the same height.
  if (held.get(box) === height && box.style.contentVisibility === 'auto') return;
  held.set(box, height);
  // "auto": once drawn, a box holds the size it was drawn at.
  box.style.setProperty('contain-intrinsic-size', `auto ${height}px`);
  box.style.setProperty('content-visibility', 'auto');
}

export interface LazyBoxes {
  /** The ref of a box of this kind (one function per kind, kept for the list's life). */
  box: (kind: string) => BoxRef;
}

export function createLazyBoxes(): LazyBoxes {
  const heights = new Map<string, number>();
  const members = new Map<string, Set<HTMLElement>>();
  const measured = new Map<HTMLElement, string>(); // box laid out whole → its kind
  const refs = new Map<string, BoxRef>();
  const sizes =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) {
            const box = entry.target as HTMLElement;
            const kind = measured.get(box);
            const height = entry.contentRect.height;
            // Not laid out yet (a hidden panel): wait for its first size.
            if (kind === undefined || height <= 0) continue;
            stopMeasuring(box);
            heights.set(kind, height);
            for (const other of members.get(kind) ?? []) hold(other, height);
          }
        });

  // Measured at its own height, not stretched to a taller neighbour's (a grid's row): the
  // boxes of a row hold their own heights, and the row the tallest of them, as drawn.
  const measure = (kind: string, box: HTMLElement) => {
    box.style.removeProperty('content-visibility');
    box.style.setProperty('height', 'max-content');
    measured.set(box, kind);
    sizes!.observe(box);
  };

  const stopMeasuring = (box: HTMLElement) => {
    sizes!.unobserve(box);
    measured.delete(box);
    box.style.removeProperty('height');
  };

  const attach = (kind: string, box: HTMLElement) => {
    let group = members.get(kind);
    if (!group) members.set(kind, (group = new Set()));
    group.add(box);
    const known = heights.get(kind);
    if (known !== undefined) hold(box, known);
    else if ([...measured.values()].includes(kind)) hold(box, FIRST_GUESS);
    else measure(kind, box);
    return () => {
      group.delete(box);
      if (!measured.has(box)) return;
      stopMeasuring(box);
      // Another box of the kind is measured in its place.
      const next = group.values().next();
      if (!next.done) measure(kind, next.value);
    };
  };

  return {
    box: (kind) => {
      let ref = refs.get(kind);
      if (!ref) {
        ref = (box) => (box && sizes ? attach(kind, box) : undefined);
        refs.set(kind, ref);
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
