// A box of a long list (score cards, participant rows) is laid out once as it is, and
// only then left undrawn while off screen: it holds the height it was drawn at, two-line
// names and messages included, so the list keeps its height as it scrolls. Left lazy
// from the start it would hold a guessed height, and the list would change size (and
// move what stands below) as the boxes come into view.

let sizes: ResizeObserver | null = null;

function firstSizes(): ResizeObserver {
  sizes ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      const box = entry.target as HTMLElement;
      const height = entry.contentRect.height;
      if (height <= 0) continue; // not laid out yet (a hidden panel): wait for its first size
      sizes!.unobserve(box);
      makeLazy(box, height);
    }
  });
  return sizes;
}

/**
 * Leaves `box` undrawn off screen at its content `height`; "auto" lets the browser
 * keep the size it has each time it is drawn again.
 */
export function makeLazy(box: HTMLElement, height: number) {
  box.style.setProperty('contain-intrinsic-size', `auto ${height}px`);
  box.style.setProperty('content-visibility', 'auto');
}

/** A ref for a box of a long list; the inline styles it sets are left alone by React. */
export function lazyBox(box: HTMLElement | null) {
  if (!box || typeof ResizeObserver === 'undefined') return;
  const observer = firstSizes();
  observer.observe(box);
  return () => observer.unobserve(box);
}
