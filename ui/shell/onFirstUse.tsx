import { useEffect, useState, type ComponentType } from 'react';

/** A page whose code is loaded when it is first shown. It is drawn by a plain state change
 *  as soon as its code has arrived: a suspended page would only be revealed after the
 *  renderer's hold on content that replaces a fallback (about 300 ms). */
export function onFirstUse<P extends object>(
  load: () => Promise<{ default: ComponentType<P> }>,
): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  return function PageOnFirstUse(props: P) {
    const [Loaded, setLoaded] = useState<ComponentType<P> | null>(() => loaded);
    useEffect(() => {
      if (Loaded) return;
      let gone = false;
      loading ??= load().then((m) => (loaded = m.default));
      loading.then(
        (page) => !gone && setLoaded(() => page),
        (e) => {
          loading = null; // asked again on the next visit
          console.error(e); // the page area stays empty, the frame around it works
        },
      );
      return () => {
        gone = true;
      };
    }, [Loaded]);
    return Loaded ? <Loaded {...props} /> : null;
  };
}
