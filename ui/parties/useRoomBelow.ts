import { useCallback } from 'react';

/** The nearest ancestor that scrolls vertically: the page area. */
function scrollingAncestor(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return null;
}

/**
 * A ref that sets the CSS property `name` of its element to the height the page area
 * leaves from the element's top, scrolled to its start, down to the page's own bottom
 * space: what stands there at that height is wholly in the window whatever the scroll.
 * Measured again when the page area changes size.
 */
export function useRoomBelow(name: string) {
  return useCallback(
    (el: HTMLElement | null) => {
      if (!el || typeof ResizeObserver === 'undefined') return;
      const area = scrollingAncestor(el);
      if (!area) return;
      const measure = () => {
        const top =
          el.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
        const below = el.parentElement
          ? parseFloat(getComputedStyle(el.parentElement).paddingBottom)
          : 0;
        el.style.setProperty(
          name,
          `${Math.max(0, Math.floor(area.clientHeight - top - (below || 0)))}px`,
        );
      };
      measure();
      const sizes = new ResizeObserver(measure);
      sizes.observe(area);
      return () => sizes.disconnect();
    },
    [name],
  );
}
