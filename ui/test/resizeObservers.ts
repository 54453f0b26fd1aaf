import { vi } from 'vitest';

export interface Observer {
  callback: ResizeObserverCallback;
  watched: Set<Element>;
}

/**
 * Stands in for the browser's ResizeObserver until `vi.unstubAllGlobals()`: gives the
 * observers made, through which a test reports sizes.
 */
export function stubResizeObserver(): Observer[] {
  const made: Observer[] = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      watched = new Set<Element>();
      constructor(callback: ResizeObserverCallback) {
        made.push({ callback, watched: this.watched });
      }
      observe(el: Element) {
        this.watched.add(el);
      }
      unobserve(el: Element) {
        this.watched.delete(el);
      }
      disconnect() {
        this.watched.clear();
      }
    },
  );
  return made;
}
