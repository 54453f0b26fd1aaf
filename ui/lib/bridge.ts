// The one road from the pages to the core. The desktop host injects a small
// transport object (`window.__DV_IPC__`) into every page of the app origin at
// document start; everything here goes through it. No page talks to WebKit
// directly.

/** Stops a listener: the page no longer hears the event. A second call does nothing. */
export type StopListening = () => void;

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;

interface Transport {
  readonly label: string;
  invoke(cmd: string, args: unknown): Promise<unknown>;
  addSink(sink: (event: string, payload: unknown, target: string | null) => void): void;
}

declare global {
  interface Window {
    __DV_IPC__?: Transport;
  }
}

function transport(): Transport | undefined {
  return typeof window === 'undefined' ? undefined : window.__DV_IPC__;
}

const NO_BRIDGE = 'Pont vers le programme indisponible';

// ---------------------------------------------------------------------------
// Commands

/** Calls a program command or a framework operation ("plugin:<area>|<op>").
 *  Resolves with the answer; rejects with the error value (a string). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const t = transport();
  if (!t) return Promise.reject(NO_BRIDGE);
  return t.invoke(cmd, args) as Promise<T>;
}

// ---------------------------------------------------------------------------
// Events

type Listener = { event: string; target: string | null; handler: EventHandler };

const listeners = new Set<Listener>();
let sinkInstalled = false;

function installSink(): void {
  if (sinkInstalled) return;
  const t = transport();
  if (!t) return;
  sinkInstalled = true;
  t.addSink((event, payload, target) => {
    for (const l of Array.from(listeners)) {
      if (l.event !== event) continue;
      // A listener bound to a window only hears what is addressed to that
      // window, or broadcast.
      if (target !== null && l.target !== null && l.target !== target) continue;
      try {
        l.handler({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  });
}

/** Registers the handler, then asks the core for the event: the handler is in place
 *  before the core can send the first one. */
async function addListener(
  event: string,
  target: string | null,
  handler: EventHandler,
): Promise<StopListening> {
  installSink();
  const l: Listener = { event, target, handler };
  listeners.add(l);
  try {
    await invoke('plugin:event|listen', { event, target });
  } catch (e) {
    listeners.delete(l);
    throw e;
  }
  return () => {
    if (listeners.delete(l)) {
      // The page no longer hears the event either way.
      invoke('plugin:event|unlisten', { event, target }).catch(() => {});
    }
  };
}

/** Listens to an event broadcast by the core or by any page (the sender included). */
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<StopListening> {
  // The payload is what its sender wrote; the listener names the type it expects.
  return addListener(event, null, handler as EventHandler);
}

/** Sends an event to every page of the program (this one included). */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload });
}

// ---------------------------------------------------------------------------
// Windows and monitors

/** A point on the desktop, in physical pixels. */
export interface ScreenPoint {
  x: number;
  y: number;
}

/** A size on the desktop, in physical pixels. */
export interface ScreenSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: ScreenPoint;
  size: ScreenSize;
  scaleFactor: number;
}

export interface WindowOptions {
  url?: string;
  title?: string;
  decorations?: boolean;
  transparent?: boolean;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  resizable?: boolean;
  maximizable?: boolean;
  minimizable?: boolean;
  closable?: boolean;
  visible?: boolean;
  /** "#rrggbb" or "#rrggbbaa" */
  backgroundColor?: string;
}

const RESIZED = 'window:resized';
const CLOSE_REQUESTED = 'window:close-requested';

export class AppWindow {
  readonly label: string;
  private createdHandlers: Array<() => void> = [];
  private errorHandlers: Array<(e: unknown) => void> = [];
  private creation: 'pending' | 'created' | { error: unknown } = 'created';

  constructor(label: string) {
    this.label = label;
  }

  private op<T = void>(name: string, extra: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${name}`, { label: this.label, ...extra });
  }

  maximize(): Promise<void> {
    return this.op('maximize');
  }
  unmaximize(): Promise<void> {
    return this.op('unmaximize');
  }
  isMaximized(): Promise<boolean> {
    return this.op<boolean>('is_maximized');
  }
  minimize(): Promise<void> {
    return this.op('minimize');
  }
  show(): Promise<void> {
    return this.op('show');
  }
  /** Asks the window to close: its page's close-request handlers run first. */
  close(): Promise<void> {
    return this.op('close');
  }
  /** Closes the window at once, without asking its page. */
  destroy(): Promise<void> {
    return this.op('destroy');
  }
  setFocus(): Promise<void> {
    return this.op('set_focus');
  }
  startDragging(): Promise<void> {
    return this.op('start_dragging');
  }
  setFullscreen(fullscreen: boolean): Promise<void> {
    return this.op('set_fullscreen', { value: fullscreen });
  }
  /** Physical pixels. */
  setPosition(position: ScreenPoint): Promise<void> {
    return this.op('set_position', { value: { x: position.x, y: position.y } });
  }
  /** Physical pixels. */
  setSize(size: ScreenSize): Promise<void> {
    return this.op('set_size', { value: { width: size.width, height: size.height } });
  }

  /** The window's new inner size, in physical pixels. Only for this page's own window. */
  async onResized(handler: (size: ScreenSize) => void): Promise<StopListening> {
    return addListener(RESIZED, this.label, (e) => handler(e.payload as ScreenSize));
  }

  /** Runs before the window is closed (by close() or by the system); the
   *  window is destroyed once the handler has finished, even if it failed.
   *  Only for this page's own window. */
  async onCloseRequested(handler: () => void | Promise<void>): Promise<StopListening> {
    const close = async () => {
      try {
        await handler();
      } catch (e) {
        console.error(e);
      }
      await this.destroy();
    };
    return addListener(CLOSE_REQUESTED, this.label, () => {
      close().catch((e) => console.error(e));
    });
  }

  /** "created" or "error" of a window made by createWindow. */
  once(event: 'created', handler: () => void): void;
  once(event: 'error', handler: (error: unknown) => void): void;
  once(event: 'created' | 'error', handler: (error?: unknown) => void): void {
    const state = this.creation;
    if (event === 'created') {
      if (state === 'created') queueMicrotask(() => handler());
      else if (state === 'pending') this.createdHandlers.push(() => handler());
    } else {
      if (typeof state === 'object') queueMicrotask(() => handler(state.error));
      else if (state === 'pending') this.errorHandlers.push(handler);
    }
  }

  /** @internal */
  static creating(label: string, options: WindowOptions): AppWindow {
    const w = new AppWindow(label);
    w.creation = 'pending';
    invoke('plugin:webview|create_webview_window', { options: { ...options, label } }).then(
      () => {
        w.creation = 'created';
        for (const h of w.createdHandlers.splice(0)) h();
        w.errorHandlers = [];
      },
      (error) => {
        w.creation = { error };
        for (const h of w.errorHandlers.splice(0)) h(error);
        w.createdHandlers = [];
      },
    );
    return w;
  }
}

/** The window of this page. */
export function thisWindow(): AppWindow {
  const t = transport();
  return new AppWindow(t ? t.label : '');
}

/** The label of this page's window ("" outside the program). */
export function currentLabel(): string {
  return transport()?.label ?? '';
}

/** The open window with this label, or null. */
export async function getWindowByLabel(label: string): Promise<AppWindow | null> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.includes(label) ? new AppWindow(label) : null;
}

/** Creates a window; listen to its "created" / "error" with once(). */
export function createWindow(label: string, options: WindowOptions = {}): AppWindow {
  return AppWindow.creating(label, options);
}

/** Monitors, positions and sizes in physical pixels. */
export function availableMonitors(): Promise<Monitor[]> {
  return invoke<Monitor[]>('plugin:window|available_monitors');
}

export function primaryMonitor(): Promise<Monitor | null> {
  return invoke<Monitor | null>('plugin:window|primary_monitor');
}

// ---------------------------------------------------------------------------
// Native dialogs

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A file name, or a full path whose folder opens first. */
  defaultPath?: string;
}

/** The chosen path (an array with `multiple`), or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

// ---------------------------------------------------------------------------
// Opener

/** Opens a web, mail or telephone address in the system's default application. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}

// ---------------------------------------------------------------------------
// Updater

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  /** "" when the manifest has none */
  notes: string;
  /** "" when the manifest has none */
  date: string;
}

export interface Update extends UpdateInfo {
  /** Downloads, checks the signature and starts the installer; the program then ends. */
  downloadAndInstall(): Promise<void>;
}

/** The offered update, or null when there is none. Rejects on a network
 *  failure or when the time-out (milliseconds) runs out. */
export async function checkUpdate(options: { timeout?: number } = {}): Promise<Update | null> {
  // The host names the manifest's notes "body"; either text may be missing.
  const found = await invoke<{
    rid: number;
    version: string;
    currentVersion: string;
    date?: string | null;
    body?: string | null;
  } | null>('plugin:updater|check', {
    timeout: options.timeout ?? null,
  });
  if (!found) return null;
  const { rid } = found;
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    notes: found.body ?? '',
    date: found.date ?? '',
    downloadAndInstall: () => invoke<void>('plugin:updater|download_and_install', { rid }),
  };
}

// ---------------------------------------------------------------------------
// Application

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
