import { invoke } from '../bridge';
import type { Participant } from '../records';

/** Ordered by numero. */
export function getParticipants(concoursId: number): Promise<Participant[]> {
  return invoke<Participant[]>('get_participants', { concoursId });
}

export interface ParticipantNames {
  nom?: string | null;
  joueur1?: string | null;
  joueur2?: string | null;
}

export function addParticipant(
  concoursId: number,
  numero: number,
  names: ParticipantNames,
): Promise<void> {
  return invoke<void>('add_participant', { concoursId, numero, ...names });
}

export function updateParticipant(id: number, names: ParticipantNames): Promise<void> {
  return invoke<void>('update_participant', { id, ...names });
}

/** `null` clears the prize. */
export function updateParticipantLot(participantId: number, lot: string | null): Promise<void> {
  return invoke<void>('update_participant_lot', { participantId, lot });
}

export function deleteParticipant(id: number): Promise<void> {
  return invoke<void>('delete_participant', { id });
}
