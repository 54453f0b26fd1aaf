import type { FormEvent, RefObject } from 'react';
import { FloatingInput } from '../kit/FloatingInput';
import type { EntryField } from './useParticipantEntry';

interface ParticipantEntryFormProps {
  /** Two players in team mode, one name otherwise. */
  teams: boolean;
  /** A participant is being corrected (otherwise one is added). */
  editing: boolean;
  /** The first field, where the focus goes for the next entry. */
  firstField: RefObject<HTMLInputElement | null>;
  field: EntryField;
  onSubmit: (e: FormEvent) => void;
}

/** The entry form on one row; Enter in a field submits it. */
export function ParticipantEntryForm({
  teams,
  editing,
  firstField,
  field,
  onSubmit,
}: ParticipantEntryFormProps) {
  return (
    <form onSubmit={onSubmit} className="flex items-center gap-3" aria-label="Inscription">
      {teams ? (
        <>
          <FloatingInput ref={firstField} label="Joueur 1" required {...field('joueur1')} />
          <FloatingInput label="Joueur 2" required {...field('joueur2')} />
        </>
      ) : (
        <FloatingInput ref={firstField} label="Nom du participant *" required {...field('nom')} />
      )}
      <button
        type="submit"
        className="shrink-0 cursor-pointer rounded-lg bg-primary px-4 py-2.5 text-sm font-medium text-white hover:bg-secondary"
      >
        {editing ? 'Enregistrer' : 'Ajouter'}
      </button>
    </form>
  );
}
