import { invoke } from '../bridge';
import type { Table, TableInsert } from '../records';

export function getTables(partieId: number): Promise<Table[]> {
  return invoke<Table[]>('get_tables', { partieId });
}

export function getTable(id: number): Promise<Table> {
  return invoke<Table>('get_table', { id });
}

export function createTablesForPartie(
  concoursId: number,
  partieId: number,
  tables: TableInsert[],
): Promise<void> {
  return invoke<void>('create_tables_for_partie', { concoursId, partieId, tables });
}

/** `null` for a side without a score. */
export function updateTableScore(
  id: number,
  scoreA: number | null,
  scoreB: number | null,
): Promise<void> {
  return invoke<void>('update_table_score', { id, scoreA, scoreB });
}
