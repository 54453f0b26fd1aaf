import { useRef, useState, type FormEvent } from 'react';
import { addParticipant, updateParticipant } from '../lib/api/participants';
import type { Participant } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { entryComplete, entryNames, nextNumero, type EntryValues } from './rules';

const EMPTY: EntryValues = { nom: '', joueur1: '', joueur2: '' };

interface Options {
  concoursId: number;
  modeParticipation: string;
  participants: Participant[];
  /** Reads the list again: whether the list read is shown. */
  reload: () => Promise<boolean>;
  /** A participant was added, or corrected, under this number, and the list read again shows it. */
  onSaved: (numero: number) => void;
  /** A participant is chosen for correction. */
  onCorrect: () => void;
}

/**
 * The entry form: its values, the participant being corrected (none: adding), the save
 * under the next number or the one corrected, and the pencil that fills the form.
 */
export function useParticipantEntry({
  concoursId,
  modeParticipation,
  participants,
  reload,
  onSaved,
  onCorrect,
}: Options) {
  const [editingId, setEditingId] = useState<number | null>(null);
  const [entry, setEntry] = useState<EntryValues>(EMPTY);
  const firstField = useRef<HTMLInputElement>(null);

  const save = useSingleFlight(async () => {
    if (!entryComplete(modeParticipation, entry)) return;
    firstField.current?.focus();
    const names = entryNames(modeParticipation, entry);
    // The row saved: the one corrected, or the next number.
    const corrected = participants.find((p) => p.id === editingId);
    const numero = corrected ? corrected.numero : nextNumero(participants);
    try {
      if (editingId !== null) await updateParticipant(editingId, names);
      else await addParticipant(concoursId, numero, names);
    } catch (e) {
      // A refused save (a number already used, say) changes nothing and shows nothing.
      console.error('save participant', e);
      return;
    }
    setEntry(EMPTY);
    setEditingId(null);
    if (await reload()) onSaved(numero);
  });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void save();
  };

  const correct = (p: Participant) => {
    onCorrect();
    setEntry({ nom: p.nom ?? '', joueur1: p.joueur1 ?? '', joueur2: p.joueur2 ?? '' });
    setEditingId(p.id);
  };

  const field = (key: keyof EntryValues) => ({
    name: key,
    value: entry[key],
    onChange: (e: { target: { value: string } }) =>
      setEntry((v) => ({ ...v, [key]: e.target.value })),
  });

  return { editing: editingId !== null, firstField, field, submit, correct };
}

export type EntryField = ReturnType<typeof useParticipantEntry>['field'];
