// A tournament's rounds come into being on the first visit of the rounds page. The
// core creates only the numbers a tournament lacks, whoever asks; the page still asks
// once: a second mount or effect of this page shares the creation under way, and
// other windows of the program wait for the same named lock, then read the rounds
// again before asking.
import { createParties, getParties } from '../lib/api/parties';
import type { Partie } from '../lib/records';

const creating = new Map<number, Promise<void>>();

function exclusively(name: string, task: () => Promise<void>): Promise<void> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  return locks ? locks.request(name, task) : task();
}

const none = (list: Partie[] | null | undefined) => !list || list.length === 0;

function createOnce(concoursId: number, nbParties: number): Promise<void> {
  let pending = creating.get(concoursId);
  if (!pending) {
    pending = exclusively(`create_parties:${concoursId}`, async () => {
      if (none(await getParties(concoursId))) await createParties(concoursId, nbParties);
    }).finally(() => creating.delete(concoursId));
    creating.set(concoursId, pending);
  }
  return pending;
}

/** The tournament's rounds, created first when it has none. */
export async function loadParties(concoursId: number, nbParties: number): Promise<Partie[]> {
  const list = await getParties(concoursId);
  if (!none(list)) return list;
  await createOnce(concoursId, nbParties);
  return (await getParties(concoursId)) ?? [];
}
