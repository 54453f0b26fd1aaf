// In-memory stand-in for ../lib/bridge: windows, monitors, commands and events, with a
// record of every window operation so tests can check what a page asked for and in
// which order.
import type { Monitor, WindowOptions } from '../lib/bridge';

type Handler = (e: { event: string; payload: unknown }) => void;

export interface WindowCall {
  label: string;
  op: string;
  arg?: unknown;
}

function freshState() {
  return {
    label: 'main',
    windows: new Set<string>(['main']),
    windowsError: null as unknown,
    monitors: [] as Monitor[],
    primary: null as Monitor | null,
    calls: [] as WindowCall[],
    created: [] as Array<{ label: string; options: WindowOptions }>,
    createError: null as unknown,
    commands: new Map<string, (args: Record<string, unknown>) => unknown>(),
    invoked: [] as Array<{ cmd: string; args: Record<string, unknown> }>,
    listeners: new Map<string, Set<Handler>>(),
    emitted: [] as Array<{ event: string; payload: unknown }>,
    maximized: false,
    resizeHandlers: new Set<() => void>(),
    closeHandlers: new Map<string, () => void | Promise<void>>(),
    version: '1.2.3',
    update: null as null | { version: string; install: () => Promise<void> },
    updateCheck: null as null | (() => Promise<unknown>),
    opened: [] as string[],
  };
}

export const fake = {
  ...freshState(),
  reset() {
    Object.assign(fake, freshState());
  },
  /** Delivers an event to this page's listeners, as the core would. */
  deliver(event: string, payload: unknown = null) {
    for (const h of Array.from(fake.listeners.get(event) ?? [])) h({ event, payload });
  },
  resize() {
    for (const h of Array.from(fake.resizeHandlers)) h();
  },
  async requestClose(label: string) {
    await fake.closeHandlers.get(label)?.();
    fake.windows.delete(label);
  },
  ops(label?: string) {
    return fake.calls.filter((c) => label === undefined || c.label === label).map((c) => c.op);
  },
};

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  fake.invoked.push({ cmd, args });
  const h = fake.commands.get(cmd);
  if (!h) return Promise.reject(`unknown command ${cmd}`);
  try {
    return Promise.resolve(h(args) as T);
  } catch (e) {
    return Promise.reject(e);
  }
}

export async function listen<T = unknown>(event: string, handler: (e: { event: string; payload: T }) => void) {
  const set = fake.listeners.get(event) ?? new Set<Handler>();
  fake.listeners.set(event, set);
  const h = handler as Handler;
  set.add(h);
  return () => {
    set.delete(h);
  };
}

export async function emit(event: string, payload: unknown = null): Promise<void> {
  fake.emitted.push({ event, payload });
  fake.deliver(event, payload);
}

export class AppWindow {
  readonly label: string;
  private createdHandlers: Array<() => void> = [];
  private errorHandlers: Array<(e: unknown) => void> = [];
  constructor(label: string) {
    this.label = label;
  }
  private rec(op: string, arg?: unknown): Promise<void> {
    fake.calls.push(arg === undefined ? { label: this.label, op } : { label: this.label, op, arg });
    if (!fake.windows.has(this.label)) return Promise.reject(`Fenêtre « ${this.label} » introuvable`);
    if (op === 'maximize') fake.maximized = true;
    if (op === 'unmaximize') fake.maximized = false;
    if (op === 'destroy') fake.windows.delete(this.label);
    return Promise.resolve();
  }
  maximize() { return this.rec('maximize'); }
  unmaximize() { return this.rec('unmaximize'); }
  async isMaximized() { return fake.maximized; }
  minimize() { return this.rec('minimize'); }
  show() { return this.rec('show'); }
  hide() { return this.rec('hide'); }
  close() { return this.rec('close'); }
  destroy() { return this.rec('destroy'); }
  setFocus() { return this.rec('setFocus'); }
  startDragging() { return this.rec('startDragging'); }
  setFullscreen(v: boolean) { return this.rec('setFullscreen', v); }
  setPosition(p: { x: number; y: number }) { return this.rec('setPosition', { x: p.x, y: p.y }); }
  setSize(s: { width: number; height: number }) { return this.rec('setSize', { width: s.width, height: s.height }); }
  async onResized(handler: () => void) {
    fake.resizeHandlers.add(handler);
    return () => {
      fake.resizeHandlers.delete(handler);
    };
  }
  async onCloseRequested(handler: () => void | Promise<void>) {
    fake.closeHandlers.set(this.label, handler);
    return () => {
      fake.closeHandlers.delete(this.label);
    };
  }
  once(event: 'created' | 'error', handler: (e?: unknown) => void) {
    if (event === 'created') this.createdHandlers.push(() => handler());
    else this.errorHandlers.push(handler);
  }
  /** @internal */
  settle() {
    if (fake.createError !== null) {
      for (const h of this.errorHandlers) h(fake.createError);
    } else {
      fake.windows.add(this.label);
      for (const h of this.createdHandlers) h();
    }
  }
}

export function getCurrentWindow() {
  return new AppWindow(fake.label);
}

export function currentLabel() {
  return fake.label;
}

export async function getWindowByLabel(label: string) {
  if (fake.windowsError !== null) throw fake.windowsError;
  return fake.windows.has(label) ? new AppWindow(label) : null;
}

export function createWindow(label: string, options: WindowOptions = {}) {
  fake.created.push({ label, options });
  const w = new AppWindow(label);
  setTimeout(() => w.settle(), 0);
  return w;
}

export async function availableMonitors() {
  return fake.monitors;
}

export async function primaryMonitor() {
  return fake.primary;
}

export async function getVersion() {
  return fake.version;
}

export async function openUrl(url: string) {
  fake.opened.push(url);
}

export async function checkUpdate(_options: { timeout?: number } = {}) {
  if (fake.updateCheck) await fake.updateCheck();
  if (!fake.update) return null;
  const u = fake.update;
  return { version: u.version, currentVersion: '1.2.3', date: null, body: null, downloadAndInstall: u.install };
}

export function monitor(x: number, y: number, width: number, height: number, name: string | null = null): Monitor {
  return { name, position: { x, y }, size: { width, height }, scaleFactor: 1 };
}
