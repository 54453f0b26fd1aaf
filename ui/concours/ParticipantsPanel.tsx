// The registrations of one tournament: the list, the entry form (adding, or correcting
// with the pencil), deletion, the CSV files, and the lock that opens the rounds.
// The lock exists only here: the core accepts every change.
import { IconArrowDown, IconArrowUp } from '@tabler/icons-react';
import { IconButton, squareButton } from '../kit/IconButton';
import { ParticipantEntryForm } from './ParticipantEntryForm';
import { ParticipantsList } from './ParticipantsList';
import { useParticipantActions } from './useParticipantActions';
import { useParticipantEntry } from './useParticipantEntry';
import { useParticipants } from './useParticipants';
import { useRevealSaved } from './useRevealSaved';

export interface ParticipantsPanelProps {
  concoursId: number;
  /** the tournament's mode_participation */
  modeParticipation: string;
  /** registrations locked (inscriptions_bloquees other than 0) */
  locked: boolean;
}

/** The heading and the two CSV buttons, shown locked or not. */
function PanelHeader({ onImport, onExport }: { onImport: () => void; onExport: () => void }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <h2 className="text-lg font-semibold text-gray-800">Participants</h2>
      <div className="flex gap-2">
        <IconButton
          label="Importer des participants (CSV)"
          tooltip
          onClick={onImport}
          className={squareButton()}
        >
          <IconArrowUp size={18} />
        </IconButton>
        <IconButton
          label="Télécharger la liste des participants (CSV)"
          tooltip
          onClick={onExport}
          className={squareButton()}
        >
          <IconArrowDown size={18} />
        </IconButton>
      </div>
    </div>
  );
}

export function ParticipantsPanel({
  concoursId,
  modeParticipation,
  locked,
}: ParticipantsPanelProps) {
  const { participants, reload } = useParticipants(concoursId);
  const saved = useRevealSaved(participants);
  const entry = useParticipantEntry({
    concoursId,
    modeParticipation,
    participants,
    reload,
    onSaved: saved.reveal,
    onCorrect: saved.forget,
  });
  const { remove, goOn, importCsv, exportCsv } = useParticipantActions({
    concoursId,
    modeParticipation,
    locked,
    participants,
    reload,
  });

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <div className="flex min-h-0 flex-1 flex-col gap-4 rounded-lg border border-gray-200 bg-white p-6">
        <PanelHeader onImport={() => void importCsv()} onExport={() => void exportCsv()} />

        {(!locked || entry.editing) && (
          <ParticipantEntryForm
            teams={modeParticipation === 'equipes'}
            editing={entry.editing}
            firstField={entry.firstField}
            field={entry.field}
            onSubmit={entry.submit}
          />
        )}

        <hr className="border-gray-200" />

        <ParticipantsList
          participants={participants}
          modeParticipation={modeParticipation}
          locked={locked}
          saved={saved}
          onCorrect={entry.correct}
          onRemove={(p) => void remove(p)}
        />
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
