import { useCallback, useEffect, useRef, type FocusEvent } from 'react';

const CARD = "section[aria-label^='Table ']";

// Whole in sight, the page moved no more than needed.
const show = (card: Element) => card.scrollIntoView({ block: 'nearest', inline: 'nearest' });

/**
 * The card of the score field that takes the focus (Tab, Shift+Tab, a click) is brought
 * whole into sight, its message lines included: the browser would show the field alone,
 * and leave the card's feedback below the window's edge. While one of its fields keeps
 * the focus, the card is kept whole in sight as it grows or shrinks (a message comes,
 * goes or takes more lines); the cards' scroll margins leave room for such a growth, so
 * that the field the organiser types in rarely moves.
 */
export function useCardInSight() {
  const watched = useRef<{ card: Element; sizes: ResizeObserver } | null>(null);

  const stop = useCallback(() => {
    watched.current?.sizes.disconnect();
    watched.current = null;
  }, []);

  const onFocus = useCallback(
    (e: FocusEvent) => {
      const card = e.target instanceof Element ? e.target.closest(CARD) : null;
      if (!card || !(e.target instanceof HTMLInputElement)) return;
      show(card);
      if (watched.current?.card === card) return;
      stop();
      // The first report comes with the size the card has now, already in sight.
      let height = card.getBoundingClientRect().height;
      const sizes = new ResizeObserver(() => {
        const now = card.getBoundingClientRect().height;
        if (now === height) return;
        height = now;
        show(card);
      });
      sizes.observe(card);
      watched.current = { card, sizes };
    },
    [stop],
  );

  const onBlur = useCallback(
    (e: FocusEvent) => {
      const next = e.relatedTarget;
      if (next instanceof Node && watched.current?.card.contains(next)) return;
      stop();
    },
    [stop],
  );

  useEffect(() => stop, [stop]);
  return { onFocus, onBlur };
}
