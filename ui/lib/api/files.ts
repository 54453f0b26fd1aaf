// Tournament archives and participant lists, read and written by the core at a path
// the user chose.
import { invoke } from '../bridge';

export function exportConcours(concoursId: number, path: string): Promise<void> {
  return invoke<void>('export_concours', { concoursId, path });
}

/** Answers the new tournament's id. */
export function importConcours(path: string): Promise<number> {
  return invoke<number>('import_concours', { path });
}

export function exportParticipants(concoursId: number, path: string): Promise<void> {
  return invoke<void>('export_participants', { concoursId, path });
}

export function importParticipants(concoursId: number, path: string): Promise<void> {
  return invoke<void>('import_participants', { concoursId, path });
}
