// The registrations of one tournament: the list, the entry form (adding, or correcting
// with the pencil), deletion, the CSV files, and the lock that opens the rounds.
// The lock exists only here: the core accepts every change.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { IconArrowDown, IconArrowUp, IconPencil, IconTrash } from '@tabler/icons-react';
import { lockConcours } from '../lib/api/concours';
import { exportParticipants, importParticipants } from '../lib/api/files';
import {
  addParticipant,
  deleteParticipant,
  getParticipants,
  updateParticipant,
} from '../lib/api/participants';
import { errorText } from '../lib/errors';
import type { Participant } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS, errorDialog } from '../kit/dialogs';
import { chooseFileToOpen, choosePathToSave } from '../kit/fileDialogs';
import { CuedScroller } from '../kit/CuedScroller';
import { FloatingInput } from '../kit/FloatingInput';
import { notifyPromise, notifySuccess, withError } from '../kit/notify';
import { usePage } from '../navigation/PageContext';
import { IconButton, squareButton } from '../kit/IconButton';
import {
  canLock,
  entryComplete,
  entryNames,
  lockRefusalText,
  nextNumero,
  participantName,
  type EntryValues,
} from './rules';

export interface ParticipantsPanelProps {
  concoursId: number;
  /** the tournament's mode_participation */
  modeParticipation: string;
  /** registrations locked (inscriptions_bloquees other than 0) */
  locked: boolean;
}

const CSV = { name: '', extension: 'csv' };
const EMPTY: EntryValues = { nom: '', joueur1: '', joueur2: '' };
// The height a row off screen holds until drawn is that of its content box: one line of
// names beside the buttons (26 px), the padding and border coming on top.
const ROW =
  'flex items-center justify-between gap-2 rounded-lg border border-gray-200 bg-gray-50 px-3 py-2 [--lazy-box-height:1.625rem]';

/** The failure shows in the notification; nothing more to do. */
const shownInNotification = () => {};

/**
 * The row of the participant just added, brought into sight once the list read again
 * shows it: it comes last, often past the list's bottom edge. Only an addition moves the
 * list; a correction or an import leaves it where it stands.
 */
function useRevealAdded(participants: Participant[]) {
  const [added, setAdded] = useState<number | null>(null);
  const pending = useRef(false);
  const row = useRef<HTMLLIElement>(null);
  useLayoutEffect(() => {
    if (!pending.current || !row.current) return;
    pending.current = false;
    row.current.scrollIntoView({ block: 'nearest' });
  }, [added, participants]);
  return {
    /** The number of the row to bring into sight, laid out whole (not lazily) to be measured. */
    added,
    row,
    reveal: (numero: number) => {
      pending.current = true;
      setAdded(numero);
    },
    forget: () => {
      pending.current = false;
    },
  };
}

export function ParticipantsPanel({
  concoursId,
  modeParticipation,
  locked,
}: ParticipantsPanelProps) {
  const { setPage } = usePage();
  const [participants, setParticipants] = useState<Participant[]>([]);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [entry, setEntry] = useState<EntryValues>(EMPTY);
  const firstField = useRef<HTMLInputElement>(null);
  const teams = modeParticipation === 'equipes';
  const added = useRevealAdded(participants);

  const reload = useCallback(
    () =>
      getParticipants(concoursId).then(
        setParticipants,
        // The list stays as it was.
        (e) => console.error('get_participants', e),
      ),
    [concoursId],
  );
  useEffect(() => {
    void reload();
  }, [reload]);

  const save = useSingleFlight(async () => {
    if (!entryComplete(modeParticipation, entry)) return;
    firstField.current?.focus();
    const names = entryNames(modeParticipation, entry);
    const numero = nextNumero(participants);
    try {
      if (editingId !== null) await updateParticipant(editingId, names);
      else await addParticipant(concoursId, numero, names);
    } catch (e) {
      // A refused save (a number already used, say) changes nothing and shows nothing.
      console.error('save participant', e);
      return;
    }
    if (editingId === null) added.reveal(numero);
    setEntry(EMPTY);
    setEditingId(null);
    await reload();
  });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void save();
  };

  const correct = (p: Participant) => {
    added.forget();
    setEntry({ nom: p.nom ?? '', joueur1: p.joueur1 ?? '', joueur2: p.joueur2 ?? '' });
    setEditingId(p.id);
  };

  const remove = useSingleFlight(async (p: Participant) => {
    const confirmed = await confirmDialog({
      title: teams ? 'Supprimer cette équipe ?' : 'Supprimer ce participant ?',
      content: 'Cette action est irréversible.',
      icon: 'warning',
      confirmLabel: 'Oui, supprimer',
      confirmColor: DIALOG_COLORS.destructive,
      focusCancel: true,
    });
    if (!confirmed) return;
    try {
      await deleteParticipant(p.id);
    } catch (e) {
      await errorDialog({
        title: 'Suppression impossible',
        text: errorText(e) || 'Erreur inconnue',
      });
      return;
    }
    await reload();
  });

  const goOn = useSingleFlight(async () => {
    if (locked) {
      setPage('concours-partie');
      return;
    }
    if (!canLock(modeParticipation, participants.length)) {
      await errorDialog({
        title: 'Impossible de lancer le concours',
        text: lockRefusalText(modeParticipation),
      });
      return;
    }
    const confirmed = await confirmDialog({
      title: 'Verrouiller les inscriptions ?',
      content:
        "Après validation, il ne sera plus possible d'ajouter ou de supprimer des participants.",
      icon: 'warning',
      confirmLabel: 'Oui, verrouiller',
      confirmColor: DIALOG_COLORS.destructive,
    });
    if (!confirmed) return;
    try {
      await lockConcours(concoursId);
    } catch (e) {
      // A refused lock shows nothing; the panel stays.
      console.error('lock_concours', e);
      return;
    }
    notifySuccess('Inscriptions verrouillées. Le concours peut commencer !');
    setPage('concours-partie');
  });

  const importCsv = useSingleFlight(async () => {
    const path = await chooseFileToOpen(CSV);
    if (path === null) return;
    const confirmed = await confirmDialog({
      title: 'Importer des participants',
      content:
        'Les participants seront ajoutés à la liste existante. Si un numéro de participant existe déjà, il sera mis à jour avec les nouvelles informations.',
      icon: 'question',
      confirmLabel: 'Importer',
      confirmColor: DIALOG_COLORS.positive,
    });
    if (!confirmed) return;
    await notifyPromise(importParticipants(concoursId, path), {
      loading: 'Import des participants...',
      success: 'Participants importés avec succès',
      error: withError("Erreur lors de l'import : "),
    }).then(reload, shownInNotification);
  });

  const exportCsv = useSingleFlight(async () => {
    const path = await choosePathToSave(CSV, 'Participants.csv');
    if (path === null) return;
    await notifyPromise(exportParticipants(concoursId, path), {
      loading: 'Export des participants...',
      success: 'Participants exportés',
      error: withError("Erreur lors de l'export : "),
    }).catch(shownInNotification);
  });

  const field = (key: keyof EntryValues) => ({
    name: key,
    value: entry[key],
    onChange: (e: { target: { value: string } }) =>
      setEntry((v) => ({ ...v, [key]: e.target.value })),
  });

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <div className="flex min-h-0 flex-1 flex-col gap-4 rounded-lg border border-gray-200 bg-white p-6">
        <div className="flex items-center justify-between gap-4">
          <h2 className="text-lg font-semibold text-gray-800">Participants</h2>
          <div className="flex gap-2">
            <IconButton
              label="Importer des participants (CSV)"
              tooltip
              onClick={() => void importCsv()}
              className={squareButton()}
            >
              <IconArrowUp size={18} />
            </IconButton>
            <IconButton
              label="Télécharger la liste des participants (CSV)"
              tooltip
              onClick={() => void exportCsv()}
              className={squareButton()}
            >
              <IconArrowDown size={18} />
            </IconButton>
          </div>
        </div>

        {(!locked || editingId !== null) && (
          <form onSubmit={submit} className="flex items-center gap-3" aria-label="Inscription">
            {teams ? (
              <>
                <FloatingInput ref={firstField} label="Joueur 1" required {...field('joueur1')} />
                <FloatingInput label="Joueur 2" required {...field('joueur2')} />
              </>
            ) : (
              <FloatingInput
                ref={firstField}
                label="Nom du participant *"
                required
                {...field('nom')}
              />
            )}
            <button
              type="submit"
              className="shrink-0 cursor-pointer rounded-lg bg-primary px-4 py-2.5 text-sm font-medium text-white hover:bg-secondary"
            >
              {editingId !== null ? 'Enregistrer' : 'Ajouter'}
            </button>
          </form>
        )}

        <hr className="border-gray-200" />

        <CuedScroller className="flex-1">
          {participants.length === 0 ? (
            <p className="py-4 text-center text-sm text-gray-500">
              Aucun participant pour le moment.
            </p>
          ) : (
            <ul className="flex flex-col gap-2">
              {participants.map((p) => (
                <li
                  key={p.id}
                  ref={p.numero === added.added ? added.row : undefined}
                  className={`${p.numero === added.added ? '' : 'lazy-box '}${ROW}`}
                >
                  <span className="min-w-0 break-words font-semibold text-gray-800">
                    {p.numero}. {participantName(p, modeParticipation)}
                  </span>
                  <span className="flex shrink-0 gap-1">
                    <IconButton
                      label={`Modifier ${p.numero}`}
                      onClick={() => correct(p)}
                      className="rounded p-1 text-primary hover:bg-gray-200"
                    >
                      <IconPencil size={18} />
                    </IconButton>
                    {!locked && (
                      <IconButton
                        label={`Supprimer ${p.numero}`}
                        onClick={() => void remove(p)}
                        className="rounded p-1 text-accent hover:bg-gray-200"
                      >
                        <IconTrash size={18} />
                      </IconButton>
                    )}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </CuedScroller>
      </div>

      <div className="flex justify-end">
        <button
          type="button"
          onClick={() => void goOn()}
          className="cursor-pointer rounded-lg bg-primary px-5 py-2.5 text-sm font-medium text-white shadow-sm hover:bg-secondary"
        >
          Accéder au concours
        </button>
      </div>
    </div>
  );
}
