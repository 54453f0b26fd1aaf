import {
  availableMonitors,
  createWindow,
  getWindowByLabel,
  primaryMonitor,
  type AppWindow,
  type Monitor,
} from '../lib/bridge';

export const ECRAN_SALLE_LABEL = 'ecran-salle';

/**
 * The monitor the hall display goes to: the first one whose top-left corner differs from
 * the primary's, else the primary (the first of the list when none is reported as primary).
 */
export function pickMonitorFrom(
  monitors: readonly Monitor[],
  primary: Monitor | null,
): Monitor | null {
  if (monitors.length === 0) return null;
  const main = primary ?? monitors[0];
  const other = monitors.find(
    (m) => m.position.x !== main.position.x || m.position.y !== main.position.y,
  );
  return other ?? main;
}

// A round trip to the core may wait behind a frame of the main window's page, which
// shares the hall's page thread: questions that do not depend on each other go together.
export async function pickHallMonitor(): Promise<Monitor | null> {
  const [monitors, primary] = await Promise.all([
    availableMonitors(),
    primaryMonitor().catch(() => null),
  ]);
  return pickMonitorFrom(monitors, primary);
}

// Bumped by every close from this page: a placement still under way for a window
// that is gone stops there, and never acts on a hall window opened after it.
let placements = 0;

/**
 * Moves the window to the monitor, gives it the monitor's size, shows it, makes it full
 * screen and gives it the focus. The core carries out a window's operations in the order
 * they come, so they are sent together; only the focus waits for the window to be on
 * screen, as focusing a hidden window would show it before its page is drawn.
 */
async function placeOn(win: AppWindow, monitor: Monitor, placement = placements): Promise<void> {
  await Promise.all([
    win.setPosition(monitor.position),
    win.setSize(monitor.size),
    win.show(),
    win.setFullscreen(true),
  ]);
  if (placement === placements) await win.setFocus();
}

export async function isEcranSalleOpen(): Promise<boolean> {
  try {
    return (await getWindowByLabel(ECRAN_SALLE_LABEL)) !== null;
  } catch {
    return false;
  }
}

/**
 * Opens the hall display for a tournament, full screen on the chosen monitor. An open
 * hall display only takes the focus and keeps its tournament. Resolves true as soon as
 * the window is being made (it is then placed on its monitor, shown and made full
 * screen, which takes until its page is drawn), false when there is no monitor to put
 * it on; rejects when the window cannot be created.
 */
export async function openEcranSalle(concoursId: number): Promise<boolean> {
  const monitor = pickHallMonitor();
  monitor.catch(() => {}); // not needed when the window exists
  const existing = await getWindowByLabel(ECRAN_SALLE_LABEL);
  if (existing) {
    await existing.setFocus();
    return true;
  }
  const target = await monitor;
  if (!target) return false;
  const placement = placements;
  const win = createWindow(ECRAN_SALLE_LABEL, {
    url: `/?concoursId=${concoursId}`,
    title: 'Écran salle',
    decorations: false,
    resizable: false,
    maximizable: false,
    minimizable: false,
    visible: false,
  });
  const created = new Promise<void>((resolve, reject) => {
    win.once('created', () => resolve());
    win.once('error', (e) => reject(e));
  });
  // Sent behind the creation, which the core carries out first.
  placeOn(win, target, placement).catch(async (e) => {
    // The window exists even if the window manager refused a step; one closed
    // meanwhile (or never made) needs no word.
    if (placement === placements && (await isEcranSalleOpen()))
      console.error('Placement de l’écran salle impossible', e);
  });
  await created;
  return true;
}

export async function closeEcranSalle(): Promise<void> {
  placements++;
  try {
    const win = await getWindowByLabel(ECRAN_SALLE_LABEL);
    if (win) await win.destroy();
  } catch {
    // Nothing to report: the window is gone or never was.
  }
}

/** Moves an open hall display to another monitor. */
export async function moveEcranSalleTo(monitor: Monitor): Promise<void> {
  const win = await getWindowByLabel(ECRAN_SALLE_LABEL);
  if (!win) return;
  await win.setFullscreen(false);
  await placeOn(win, monitor);
}
