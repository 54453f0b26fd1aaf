import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

interface HiddenEdges {
  above: boolean;
  below: boolean;
}

type Scrolled = Pick<HTMLElement, 'scrollTop' | 'scrollHeight' | 'clientHeight'>;

/** Whether content lies past the top and the bottom edge (a pixel of slack for rounding). */
export function hiddenEdges({ scrollTop, scrollHeight, clientHeight }: Scrolled): HiddenEdges {
  return { above: scrollTop > 1, below: scrollTop + clientHeight < scrollHeight - 1 };
}

/**
 * A vertical scroller whose scroll bar stays hidden: a shade at an edge tells that the
 * content goes on past it. `className` styles the frame (border, background, size),
 * `scrollClassName` the scrolling box inside it (padding, spacing).
 */
export function CuedScroller({
  className = '',
  scrollClassName = '',
  children,
}: {
  className?: string;
  scrollClassName?: string;
  children: ReactNode;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState<HiddenEdges>({ above: false, below: false });

  useLayoutEffect(() => {
    const el = scroller.current!;
    const update = () =>
      setEdges((was) => {
        const now = hiddenEdges(el);
        return now.above === was.above && now.below === was.below ? was : now;
      });
    // The content's height changes with what it shows: every child is watched, and the
    // children again whenever they change.
    const sizes = new ResizeObserver(update);
    const watchChildren = () => {
      sizes.disconnect();
      sizes.observe(el);
      for (const child of el.children) sizes.observe(child);
    };
    const childList = new MutationObserver(() => {
      watchChildren();
      update();
    });
    watchChildren();
    childList.observe(el, { childList: true });
    el.addEventListener('scroll', update, { passive: true });
    update();
    return () => {
      sizes.disconnect();
      childList.disconnect();
      el.removeEventListener('scroll', update);
    };
  }, []);

  return (
    <div className={`relative flex min-h-0 flex-col ${className}`}>
      <div
        ref={scroller}
        className={`no-scrollbar min-h-0 flex-1 overflow-y-auto ${scrollClassName}`}
      >
        {children}
      </div>
      {edges.above && (
        <div aria-hidden data-scroll-cue="above" className="scroll-cue scroll-cue-above" />
      )}
      {edges.below && (
        <div aria-hidden data-scroll-cue="below" className="scroll-cue scroll-cue-below" />
      )}
    </div>
  );
}
