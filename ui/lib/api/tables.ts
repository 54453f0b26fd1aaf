import { invoke } from '../bridge';
import type { Table } from '../records';

export function getTables(partieId: number): Promise<Table[]> {
  return invoke<Table[]>('get_tables', { partieId });
}

/** `null` for a side without a score. */
export function updateTableScore(
  id: number,
  scoreA: number | null,
  scoreB: number | null,
): Promise<void> {
  return invoke<void>('update_table_score', { id, scoreA, scoreB });
}
