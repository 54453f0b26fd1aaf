import { useCallback } from 'react';

/** The nearest ancestor that scrolls vertically: the page area. */
export function scrollingAncestor(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return null;
}

/**
 * A ref that sets the CSS property `name` of an element to the height of the page area's
 * view, again whenever the page area changes size: a panel no taller than that stands
 * whole in the window once scrolled to. Set on the element alone, so that nothing else is
 * styled again.
 */
export function usePageAreaHeight(name: string) {
  return useCallback(
    (el: HTMLElement | null) => {
      if (!el || typeof ResizeObserver === 'undefined') return;
      const area = scrollingAncestor(el);
      if (!area) return;
      // The first report comes once the page is laid out, before it is drawn.
      const sizes = new ResizeObserver(() =>
        el.style.setProperty(name, `${Math.floor(area.clientHeight)}px`),
      );
      sizes.observe(area);
      return () => sizes.disconnect();
    },
    [name],
  );
}
