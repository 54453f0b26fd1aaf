// The page tests' one stand-in for the host: it takes the place of the host's transport
// (`window.__DV_IPC__`), so that the real bridge module runs in every page test. Program
// commands answer from a table, events go through the bridge's own sink, and window,
// dialog, opener and app operations are recorded.
import type { Monitor } from '../lib/bridge';

type Sink = (event: string, payload: unknown, target: string | null) => void;
type Handler = (args: any) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function freshState() {
  return {
    label: 'main',
    commands: new Map<string, Handler>(),
    /** Every call that reached the transport, framework operations included. */
    calls: [] as Array<{ cmd: string; args: any }>,
    windows: new Set<string>(['main']),
    windowOps: [] as Array<{ label: string; op: string; value?: unknown }>,
    created: [] as Array<{ label: string; options: any }>,
    createError: null as unknown,
    monitors: [] as Monitor[],
    primary: null as Monitor | null,
    maximized: false,
    /** Answers of the native open / save dialogs, in order; null is a cancel. */
    dialogAnswers: [] as Array<string | string[] | null>,
    dialogs: [] as Array<{ op: string; args: any }>,
    emitted: [] as Array<{ event: string; payload: unknown }>,
    /** Listeners the page registered with the core, by "event@target" ("event@" for any window). */
    listening: new Map<string, number>(),
    /** Addresses given to the opener. */
    opened: [] as string[],
    version: '1.2.3',
  };
}

const sinks: Sink[] = [];

export const host = {
  ...freshState(),
  reset() {
    Object.assign(host, freshState());
  },
  /** Answers a program command, or stands in for a framework operation ("plugin:…");
   *  a thrown value rejects the call with it. */
  handle(cmd: string, fn: Handler) {
    host.commands.set(cmd, fn);
  },
  /** The program commands called, in order (framework operations left out). */
  invoked(cmd?: string) {
    return host.calls.filter(
      (c) => !c.cmd.startsWith('plugin:') && (cmd === undefined || c.cmd === cmd),
    );
  },
  /** Delivers an event to this page, as the core does. */
  deliver(event: string, payload: unknown = null, target: string | null = null) {
    for (const s of sinks) s(event, payload, target);
  },
  emittedOf(event: string) {
    return host.emitted.filter((e) => e.event === event).map((e) => e.payload);
  },
};

function windowOp(op: string, args: any): unknown {
  switch (op) {
    case 'get_all_windows':
      return [...host.windows];
    case 'available_monitors':
      return host.monitors;
    case 'primary_monitor':
      return host.primary;
    case 'is_maximized':
      return host.maximized;
  }
  const label = String(args?.label ?? '');
  host.windowOps.push(args && 'value' in args ? { label, op, value: args.value } : { label, op });
  if (!host.windows.has(label)) throw `Fenêtre « ${label} » introuvable`;
  if (op === 'maximize') host.maximized = true;
  if (op === 'unmaximize') host.maximized = false;
  if (op === 'destroy') host.windows.delete(label);
  if (op === 'close') {
    if (host.listening.get(`window:close-requested@${label}`))
      queueMicrotask(() => host.deliver('window:close-requested', null, label));
    else host.windows.delete(label);
  }
  return null;
}

function frameworkCall(cmd: string, args: any): unknown {
  const [area, op] = cmd.slice('plugin:'.length).split('|');
  switch (area) {
    case 'event': {
      const key = `${args?.event}@${args?.target ?? ''}`;
      if (op === 'listen') host.listening.set(key, (host.listening.get(key) ?? 0) + 1);
      else if (op === 'unlisten')
        host.listening.set(key, Math.max(0, (host.listening.get(key) ?? 0) - 1));
      else if (op === 'emit') {
        host.emitted.push({ event: args.event, payload: args.payload });
        queueMicrotask(() => host.deliver(args.event, args.payload));
      }
      return null;
    }
    case 'window':
      return windowOp(op, args);
    case 'webview': {
      const options = args?.options ?? {};
      host.created.push({ label: options.label, options });
      // As the core does: the window exists at once, so the operations that follow find it.
      if (host.createError !== null) throw host.createError;
      host.windows.add(options.label);
      return null;
    }
    case 'dialog':
      host.dialogs.push({ op, args });
      if (op === 'open' || op === 'save')
        return host.dialogAnswers.length ? host.dialogAnswers.shift() : null;
      return op === 'message' ? null : true;
    case 'opener':
      host.opened.push(String(args?.url));
      return null;
    case 'app':
      return op === 'version' ? host.version : 'Donnevale';
  }
  throw `Command ${cmd} not allowed by ACL`;
}

const transport = {
  get label() {
    return host.label;
  },
  invoke(cmd: string, args: any): Promise<unknown> {
    host.calls.push({ cmd, args });
    try {
      const h = host.commands.get(cmd);
      if (h) return Promise.resolve(h(args));
      if (cmd.startsWith('plugin:')) return Promise.resolve(frameworkCall(cmd, args));
      return Promise.reject(`Commande « ${cmd} » introuvable`);
    } catch (e) {
      return Promise.reject(e);
    }
  },
  addSink(sink: Sink) {
    sinks.push(sink);
  },
};

Object.defineProperty(window, '__DV_IPC__', { configurable: true, value: transport });

/** The operations asked of one window, in order ("set_position", "close"…). */
export function windowOpsOf(label: string): string[] {
  return host.windowOps.filter((o) => o.label === label).map((o) => o.op);
}

/** Whether the page listens to `event` for the window `label` (null: for any window). */
export function isListening(event: string, label: string | null = null): boolean {
  return (host.listening.get(`${event}@${label ?? ''}`) ?? 0) > 0;
}

export function monitor(
  x: number,
  y: number,
  width: number,
  height: number,
  name: string | null = null,
): Monitor {
  return { name, position: { x, y }, size: { width, height }, scaleFactor: 1 };
}
