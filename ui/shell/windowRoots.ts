import type { ComponentType } from 'react';

// Each window loads only its own root: the splash draws first without the kit or the frame.
// (Awaited rather than suspended on: the renderer holds back content revealed after a
// fallback for a while, which would delay the first paint.)
let rootLoad: { label: string; root: Promise<ComponentType>; loaded?: ComponentType } | null = null;

/** The root component of a window, by its label; the load starts on the first call. */
export function loadWindowRoot(label: string): Promise<ComponentType> {
  if (rootLoad?.label !== label) {
    const load: NonNullable<typeof rootLoad> = {
      label,
      root:
        label === 'splash'
          ? import('./SplashPage').then((m) => m.SplashPage)
          : label === 'ecran-salle'
            ? import('./HallWindow').then((m) => m.default)
            : import('./MainWindow').then((m) => m.default),
    };
    load.root.then(
      (root) => (load.loaded = root),
      () => {}, // WindowRoot reports a failed load
    );
    rootLoad = load;
  }
  return rootLoad.root;
}

/** The root of this window if its code has already arrived, so that the first frame drawn
 *  holds it instead of an empty one. */
export function loadedWindowRoot(label: string): ComponentType | null {
  return rootLoad?.label === label ? (rootLoad.loaded ?? null) : null;
}
