import { invoke } from '../bridge';
import type { ClassementEntry, Partie, PartieEtat } from '../records';

export function createParties(concoursId: number, nbParties: number): Promise<void> {
  return invoke<void>('create_parties', { concoursId, nbParties });
}

export function getParties(concoursId: number): Promise<Partie[]> {
  return invoke<Partie[]>('get_parties', { concoursId });
}

export function getPartie(concoursId: number, numeroPartie: number): Promise<Partie> {
  return invoke<Partie>('get_partie', { concoursId, numeroPartie });
}

export function setEtatPartie(partieId: number, nouvelEtat: PartieEtat): Promise<void> {
  return invoke<void>('set_etat_partie', { partieId, nouvelEtat });
}

export function canFinalizePartie(partieId: number): Promise<boolean> {
  return invoke<boolean>('can_finalize_partie', { partieId });
}

export function effectuerTirage(partieId: number): Promise<void> {
  return invoke<void>('effectuer_tirage', { partieId });
}

/** Rank order, the points of the rounds numbered up to partieNumero. */
export function getClassementPartie(
  concoursId: number,
  partieNumero: number,
): Promise<ClassementEntry[]> {
  return invoke<ClassementEntry[]>('get_classement_partie', { concoursId, partieNumero });
}
