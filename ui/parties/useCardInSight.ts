import { useCallback, useEffect, useRef, type FocusEvent } from 'react';
import { scrollingAncestor } from '../kit/pageArea';

const CARD = "section[aria-label^='Table ']";

/** What the cards' scroll margin below leaves for a message to come (4rem). */
const MESSAGE_ROOM = 64;

// Whole in sight, the page moved no more than needed.
const show = (card: Element) => card.scrollIntoView({ block: 'nearest', inline: 'nearest' });

/**
 * Whether the card stands whole in the page area, above what covers the area's foot: the
 * room its scroll margin keeps below, less that for a message.
 */
function inSight(card: HTMLElement) {
  const area = scrollingAncestor(card);
  if (!area) return false;
  const view = area.getBoundingClientRect();
  const box = card.getBoundingClientRect();
  const covered = Math.max(
    0,
    (parseFloat(getComputedStyle(card).scrollMarginBottom) || 0) - MESSAGE_ROOM,
  );
  return box.top >= view.top && box.bottom <= view.bottom - covered;
}

/**
 * The card of the score field that takes the focus (Tab, Shift+Tab, a click) is brought
 * whole into sight, its message lines included: the browser would show the field alone,
 * and leave the card's feedback below the window's edge. While one of its fields keeps
 * the focus, the card is kept whole in sight as it grows or shrinks (a message comes,
 * goes or takes more lines): the cards' scroll margins leave room for such a growth, and
 * the page moves only for a card that no longer stands whole in it, so that the field the
 * organiser types in stays put.
 */
export function useCardInSight() {
  const watched = useRef<{ card: HTMLElement; sizes: ResizeObserver } | null>(null);

  const stop = useCallback(() => {
    watched.current?.sizes.disconnect();
    watched.current = null;
  }, []);

  const onFocus = useCallback(
    (e: FocusEvent) => {
      const card = e.target instanceof Element ? e.target.closest<HTMLElement>(CARD) : null;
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
        if (!inSight(card)) show(card);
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
