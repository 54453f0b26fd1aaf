import { useCallback } from 'react';
import { scrollingAncestor } from '../kit/pageArea';

/**
 * A ref that sets the CSS property `name` of a sticky element to the height the page area
 * leaves it, the page scrolled to its start, from the top of its parent down to a space
 * as large as the one it keeps above itself once stuck: at that height it stands wholly
 * in the window whatever the scroll. Measured once laid out, and again when the page area
 * changes size; set on the element alone, so that nothing else is styled again.
 */
export function useRoomBelow(name: string) {
  return useCallback(
    (el: HTMLElement | null) => {
      if (!el?.parentElement || typeof ResizeObserver === 'undefined') return;
      const area = scrollingAncestor(el);
      if (!area) return;
      const parent = el.parentElement;
      const measure = () => {
        const top =
          parent.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
        const gap = parseFloat(getComputedStyle(el).top) || 0;
        el.style.setProperty(name, `${Math.max(0, Math.floor(area.clientHeight - top - gap))}px`);
      };
      // The first report comes once the page is laid out, before it is drawn.
      const sizes = new ResizeObserver(measure);
      sizes.observe(area);
      return () => sizes.disconnect();
    },
    [name],
  );
}
