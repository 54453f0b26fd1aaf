import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, host, type Deferred } from '../test/fakeTransport';
import { getTables, updateTableScore } from '../lib/api/tables';
import { createScoreSaver } from './scoreSaver';

// Every save and every reading of the tables waits until the test answers it.
let saves: Array<{
  args: { id: number; scoreA: number | null; scoreB: number | null };
  answer: Deferred<null>;
}>;
let reads: Array<Deferred<unknown[]>>;
let events: string[];

function saver() {
  return createScoreSaver({
    save: updateTableScore,
    reload: () =>
      getTables(1).then(
        () => true,
        () => false,
      ),
    onBusy: (id, busy) => events.push(`${busy ? 'busy' : 'idle'} ${id}`),
    onSaving: () => events.push('saving'),
    onSaved: () => events.push('saved'),
    onStored: (id, side, stored) => events.push(`${stored ? 'stored' : 'not stored'} ${id}${side}`),
    onError: (e) => events.push(`error ${String(e)}`),
  });
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const sent = () => saves.map((s) => [s.args.id, s.args.scoreA, s.args.scoreB]);
const table = (id: number, score_a: number | null = null, score_b: number | null = null) => ({
  id,
  score_a,
  score_b,
});

beforeEach(() => {
  host.reset();
  saves = [];
  reads = [];
  events = [];
  host.handle('update_table_score', (args) => {
    const answer = deferred<null>();
    saves.push({ args, answer });
    return answer.promise;
  });
  host.handle('get_tables', () => {
    const d = deferred<unknown[]>();
    reads.push(d);
    return d.promise;
  });
});

describe('score saves of one table', () => {
  it('typing "1944" while the first save is under way sends 1, then 1944 once', async () => {
    const s = saver();
    for (const v of [1, 19, 194, 1944]) s.change(table(5), 'a', v);
    expect(sent()).toEqual([[5, 1, null]]);
    saves[0].answer.resolve(null);
    await settle();
    expect(sent()).toEqual([
      [5, 1, null],
      [5, 1944, null],
    ]);
    expect(reads).toHaveLength(0); // no reading between two saves of one table
    saves[1].answer.resolve(null);
    await settle();
    expect(reads).toHaveLength(1);
    reads[0].resolve([]);
    await settle();
    expect(events).toEqual(['busy 5', 'saving', 'stored 5a', 'saved', 'idle 5']);
  });

  it('the other side carries its latest typed value, not the score read before', async () => {
    const s = saver();
    s.change(table(5, 700, null), 'a', 1000);
    s.change(table(5, 700, null), 'b', 944); // the tables are not read again yet
    saves[0].answer.resolve(null);
    await settle();
    expect(sent()).toEqual([
      [5, 1000, null],
      [5, 1000, 944],
    ]);
  });

  it('a stored 0 on the other side is sent as null', () => {
    saver().change(table(5, 0, 300), 'b', 400);
    expect(sent()).toEqual([[5, null, 400]]);
  });

  it('a change made while the tables are read is sent after the reading, then read again', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    saves[0].answer.resolve(null);
    await settle();
    s.change(table(5, 1000), 'b', 944);
    expect(sent()).toHaveLength(1);
    reads[0].resolve([]);
    await settle();
    expect(sent()).toEqual([
      [5, 1000, null],
      [5, 1000, 944],
    ]);
    saves[1].answer.resolve(null);
    await settle();
    reads[1].resolve([]);
    await settle();
    expect(events).toEqual([
      'busy 5',
      'saving',
      'stored 5a',
      'saving',
      'stored 5a',
      'stored 5b',
      'saved',
      'idle 5',
    ]);
  });

  it('a failed save reads the tables again and says so; the next change starts from the stored scores', async () => {
    const s = saver();
    s.change(table(5, 600, 1344), 'a', 1000);
    saves[0].answer.reject('Erreur base de données: database is locked');
    await settle();
    expect(reads).toHaveLength(1);
    reads[0].resolve([]);
    await settle();
    expect(events).toEqual([
      'busy 5',
      'saving',
      'error Erreur base de données: database is locked',
      'not stored 5a',
      'saved',
      'idle 5',
    ]);
    s.change(table(5, 600, 1344), 'b', 1300);
    expect(sent()[1]).toEqual([5, 600, 1300]);
  });

  // Which sides are told they are stored, once the saves of one table have settled.
  it.each([
    {
      case: 'the other side stored after a failure leaves the failed side unsaved',
      steps: [
        ['a', 1000, 'fail'],
        ['b', 1300, 'ok'],
      ],
      told: ['not stored 5a', 'stored 5b'],
    },
    {
      case: 'the failed side typed again and stored is stored',
      steps: [
        ['a', 1000, 'fail'],
        ['a', 1001, 'ok'],
      ],
      told: ['not stored 5a', 'stored 5a'],
    },
  ] as const)('$case', async ({ steps, told }) => {
    const s = saver();
    for (const [i, [side, value, outcome]] of steps.entries()) {
      s.change(table(5), side, value);
      if (outcome === 'ok') saves[i].answer.resolve(null);
      else saves[i].answer.reject('Erreur base de données: database is locked');
      await settle();
      reads[i].resolve([]);
      await settle();
    }
    expect(events.filter((e) => e.includes('stored'))).toEqual(told);
  });

  it('when the last of two merged saves fails, only what the first one stored counts as stored', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    s.change(table(5), 'b', 944); // merged into the next pair, sent with a's value again
    saves[0].answer.resolve(null);
    await settle();
    expect(sent()).toEqual([
      [5, 1000, null],
      [5, 1000, 944],
    ]);
    saves[1].answer.reject('Erreur base de données: database is locked');
    await settle();
    reads[0].resolve([]);
    await settle();
    expect(events.filter((e) => e.includes('stored'))).toEqual(['stored 5a', 'not stored 5b']);
  });

  it('a value typed again while the first failed save is read is sent and decides the side', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    saves[0].answer.reject('Erreur base de données: database is locked');
    await settle();
    s.change(table(5), 'a', 1001); // while the tables are read
    reads[0].resolve([]);
    await settle();
    expect(sent()).toEqual([
      [5, 1000, null],
      [5, 1001, null],
    ]);
    saves[1].answer.resolve(null);
    await settle();
    reads[1].resolve([]);
    await settle();
    expect(events.filter((e) => e.includes('stored'))).toEqual(['not stored 5a', 'stored 5a']);
  });

  it('after a failed save a newer change is still sent, with the value that failed, and the failure is told at once', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    s.change(table(5), 'b', 944);
    saves[0].answer.reject('Erreur base de données: database is locked');
    await settle();
    expect(sent()).toEqual([
      [5, 1000, null],
      [5, 1000, 944],
    ]);
    expect(events.filter((e) => e.includes('stored'))).toEqual(['not stored 5a']);
    saves[1].answer.resolve(null);
    await settle();
    expect(reads).toHaveLength(1);
    reads[0].resolve([]);
    await settle();
    expect(events.filter((e) => e.includes('stored'))).toEqual([
      'not stored 5a',
      'stored 5a',
      'stored 5b',
    ]);
  });

  it('when the tables cannot be read again, the saved pair stays the reference', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    saves[0].answer.resolve(null);
    await settle();
    reads[0].reject('Erreur base de données: disk I/O error');
    await settle();
    s.change(table(5), 'b', 944); // the cards still show the table without scores
    expect(sent()[1]).toEqual([5, 1000, 944]);
  });

  it('saves of two tables run side by side', async () => {
    const s = saver();
    s.change(table(5), 'a', 1000);
    s.change(table(6), 'a', 800);
    expect(sent()).toEqual([
      [5, 1000, null],
      [6, 800, null],
    ]);
    saves[1].answer.resolve(null);
    await settle();
    expect(reads).toHaveLength(1);
    expect(events).toContain('busy 5');
    expect(events).not.toContain('idle 5');
  });
});
