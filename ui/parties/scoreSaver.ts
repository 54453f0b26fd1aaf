// Score saves, one queue per table. The core replaces both scores of a table on
// every save, so two saves of one table must never race: a table has at most one
// save under way, the changes made meanwhile are merged into one pair that is sent
// when it settles, and the pair always carries the latest value typed for each side
// (not the score read before the other side was typed). The tables are read again
// once the table's last save has settled, also when it failed, so that the cards
// show what the core holds. Each side typed is told whether its latest value is
// stored: at once when a save of it fails, and when a save of it goes through.
import { sentScore } from './scores';

export type Side = 'a' | 'b';

interface Pair {
  a: number | null;
  b: number | null;
}

export interface SaverHooks {
  save(tableId: number, scoreA: number | null, scoreB: number | null): Promise<void>;
  /** Reads the tables again; true when they were read. */
  reload(): Promise<boolean>;
  /** A table's queue starts (true) or has settled and its tables are read again (false). */
  onBusy(tableId: number, busy: boolean): void;
  /** A save is about to be sent. */
  onSaving(): void;
  /** The table's saves have settled, stored or not, and the tables are read again. */
  onSaved(): void;
  /** Whether the latest value typed for a side is stored. */
  onStored(tableId: number, side: Side, stored: boolean): void;
  onError(error: unknown): void;
}

interface Queue {
  /** What the user last asked for; null when the stored scores are the reference. */
  wanted: Pair | null;
  running: boolean;
  /** `wanted` changed since the pair under way was sent. */
  dirty: boolean;
  /** The number of each side's latest change held in `wanted` (0: none). */
  typed: Record<Side, number>;
  /** The number of each side's latest change that a save stored. */
  stored: Record<Side, number>;
}

const SIDES: readonly Side[] = ['a', 'b'];

/** The stored scores become the reference again. */
function forget(q: Queue): void {
  q.wanted = null;
  q.typed = { a: 0, b: 0 };
}

export interface ScoreSaver {
  /** A new value of one side of a table, whose stored scores are given. */
  change(
    table: { id: number; score_a: number | null; score_b: number | null },
    side: Side,
    value: number | null,
  ): void;
}

export function createScoreSaver(hooks: SaverHooks): ScoreSaver {
  const queues = new Map<number, Queue>();
  let changes = 0;

  async function run(id: number, q: Queue): Promise<void> {
    q.running = true;
    hooks.onBusy(id, true);
    for (;;) {
      hooks.onSaving();
      do {
        const pair = { ...q.wanted! };
        const sent = { ...q.typed };
        q.dirty = false;
        try {
          await hooks.save(id, pair.a, pair.b);
          for (const side of SIDES) {
            if (!sent[side]) continue;
            q.stored[side] = sent[side];
            if (sent[side] === q.typed[side]) hooks.onStored(id, side, true);
          }
        } catch (e) {
          hooks.onError(e);
          // Told at once, also when a newer pair follows: that one may wait as long.
          for (const side of SIDES)
            if (sent[side] && q.stored[side] !== q.typed[side]) hooks.onStored(id, side, false);
          // The next change starts from the scores the core holds, unless a newer change is waiting.
          if (!q.dirty) forget(q);
        }
      } while (q.dirty);
      const read = await hooks.reload();
      if (q.dirty) continue; // typed while the tables were read
      // Unread tables keep showing older scores: the pair stays the reference.
      if (read) forget(q);
      hooks.onSaved();
      break;
    }
    q.running = false;
    hooks.onBusy(id, false);
  }

  return {
    change(table, side, value) {
      let q = queues.get(table.id);
      if (!q) {
        q = {
          wanted: null,
          running: false,
          dirty: false,
          typed: { a: 0, b: 0 },
          stored: { a: 0, b: 0 },
        };
        queues.set(table.id, q);
      }
      q.wanted ??= { a: sentScore(table.score_a), b: sentScore(table.score_b) };
      q.wanted[side] = value;
      q.typed[side] = ++changes;
      if (q.running) q.dirty = true;
      else void run(table.id, q);
    },
  };
}
