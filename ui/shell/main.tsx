import '../assets/styles.css';
import { currentLabel } from '../lib/bridge';
import { loadWindowRoot } from './windowRoots';

const label = currentLabel();

// The entry document already shows the splash: its page code (the renderer above all) is
// only run once that first frame is on screen. A window that draws no frame (hidden) does
// not hold it back for long.
function firstFrameDrawn(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });
}

void (label === 'splash' ? firstFrameDrawn() : Promise.resolve())
  .then(() => {
    // The window's own code is asked for at once, while the renderer loads.
    void loadWindowRoot(label).catch(() => {}); // WindowRoot reports a failed load
    return import('./renderPage');
  })
  .then((m) => m.renderPage(label))
  .catch((e) => console.error(e));
