import { useEffect, useRef, useState } from 'react';
import { checkUpdate, createWindow, thisWindow, type Update } from '../lib/bridge';
import { FullLogo } from '../kit/Logos';

export const UPDATE_TIMEOUT_MS = 3000;
export const MIN_SPLASH_MS = 3000;
/** How long a failed update shows its error before the start goes on. */
export const UPDATE_ERROR_MS = 3000;

export const MAIN_WINDOW_OPTIONS = {
  url: '/',
  title: 'Concours de belote',
  decorations: false,
  transparent: true,
  width: 1200,
  height: 800,
  minWidth: 1000,
  minHeight: 600,
  minimizable: true,
  maximizable: true,
  closable: true,
  visible: false,
} as const;

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** The theme's background colour as "#rrggbb" (the style token may be in any CSS colour
 *  form: a canvas turns it into pixels), or undefined where it cannot be read. */
export function themeBackground(): string | undefined {
  const token = getComputedStyle(document.documentElement)
    .getPropertyValue('--color-background')
    .trim();
  if (!token) return undefined;
  try {
    const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
    if (!ctx) return undefined;
    ctx.fillStyle = token;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
    return '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('');
  } catch {
    return undefined; // the window then fills with the host's default until its page draws
  }
}

/** The offered update, or null when there is none or the check fails or runs out of time. */
async function findUpdate(): Promise<Update | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('timeout')), UPDATE_TIMEOUT_MS);
    });
    return await Promise.race([checkUpdate({ timeout: UPDATE_TIMEOUT_MS }), timeout]);
  } catch {
    console.info('Updater ignoré (timeout ou hors ligne)');
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export async function runSplashSequence(setStatus: (s: string) => void): Promise<void> {
  setStatus('Initialisation…');
  const t0 = Date.now();
  const splash = thisWindow();

  setStatus('Vérification des mises à jour…');
  const update = await findUpdate();

  if (update) {
    setStatus('Mise à jour en cours…');
    try {
      // Starts the installer; the program is then ended for the install.
      await update.downloadAndInstall();
      return;
    } catch (e) {
      // One broken publication or a failing network must not leave the hall
      // without its program: the error shows a moment, then the start goes on.
      console.error(e);
      setStatus('Erreur lors de la vérification');
      await sleep(UPDATE_ERROR_MS);
    }
  }

  const rest = MIN_SPLASH_MS - (Date.now() - t0);
  if (rest > 0) await sleep(rest);

  // The main window paints the page's background colour from its first frame:
  // never a black or see-through window between the splash and the frame.
  const background = themeBackground();
  const main = createWindow('main', {
    ...MAIN_WINDOW_OPTIONS,
    ...(background ? { backgroundColor: background } : {}),
  });
  main.once('created', () => {
    (async () => {
      await main.maximize();
      await main.show();
      await splash.close();
    })().catch((e) => console.error(e));
  });
  main.once('error', (e) => {
    console.error('Erreur création fenêtre main', e);
  });
}

export function SplashPage() {
  const [status, setStatus] = useState('Initialisation…');
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runSplashSequence(setStatus);
  }, []);

  return (
    <div className="flex h-full w-full flex-col items-center justify-center gap-6 bg-primary text-white select-none">
      <FullLogo className="mx-3 w-64" />
      <div className="flex flex-col items-center gap-2">
        <p className="text-xs opacity-80">{status}</p>
        <span
          role="status"
          aria-label={status}
          className="block h-3 w-3 animate-spin rounded-full border-2 border-red-600 border-t-transparent"
        />
      </div>
    </div>
  );
}
