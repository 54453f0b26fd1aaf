import { invoke } from '../bridge';
import type { Concours, ConcoursInsert } from '../records';

/** The most recently updated first; every tournament without a limit. */
export function listConcours(limit?: number): Promise<Concours[]> {
  return invoke<Concours[]>('list_concours', limit === undefined ? {} : { limit });
}

export function countConcours(): Promise<number> {
  return invoke<number>('count_concours');
}

export function getConcours(id: number): Promise<Concours> {
  return invoke<Concours>('get_concours', { id });
}

/** Registrations open; answers the new id. Keys beyond the input record are ignored. */
export function createConcours(data: ConcoursInsert & Record<string, unknown>): Promise<number> {
  return invoke<number>('create_concours', { data });
}

export function deleteConcours(id: number): Promise<void> {
  return invoke<void>('delete_concours', { id });
}

export function lockConcours(id: number): Promise<void> {
  return invoke<void>('lock_concours', { id });
}
