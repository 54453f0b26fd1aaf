import { IconPencil, IconTrash } from '@tabler/icons-react';
import type { Participant } from '../lib/records';
import { CuedScroller } from '../kit/CuedScroller';
import { IconButton } from '../kit/IconButton';
import { useLazyBoxes } from '../kit/lazyBox';
import { participantName } from './rules';
import type { RevealSaved } from './useRevealSaved';

const ROW =
  'flex items-center justify-between gap-2 rounded-lg border border-gray-200 bg-gray-50 px-3 py-2';

interface ParticipantsListProps {
  participants: Participant[];
  modeParticipation: string;
  /** No bins once the registrations are locked. */
  locked: boolean;
  saved: Pick<RevealSaved, 'saved' | 'row'>;
  onCorrect: (p: Participant) => void;
  onRemove: (p: Participant) => void;
}

/** The participants, one row each with its pencil (and its bin), in a list that scrolls without a bar. */
export function ParticipantsList({
  participants,
  modeParticipation,
  locked,
  saved,
  onCorrect,
  onRemove,
}: ParticipantsListProps) {
  const lazy = useLazyBoxes();
  return (
    <CuedScroller className="flex-1">
      {participants.length === 0 ? (
        <p className="py-4 text-center text-sm text-gray-500">Aucun participant pour le moment.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {participants.map((p) => {
            const text = `${p.numero}. ${participantName(p, modeParticipation)}`;
            return (
              <li
                key={p.id}
                // The row just saved is laid out where it stands, to be brought into sight;
                // the others are of a kind by the lines their text takes.
                ref={p.numero === saved.saved ? saved.row : lazy.box('row', text)}
                className={ROW}
              >
                <span
                  data-lazy-text
                  className="min-w-0 flex-1 break-words font-semibold text-gray-800"
                >
                  {text}
                </span>
                <span className="flex shrink-0 gap-1">
                  <IconButton
                    label={`Modifier ${p.numero}`}
                    onClick={() => onCorrect(p)}
                    className="rounded p-1 text-primary hover:bg-gray-200"
                  >
                    <IconPencil size={18} />
                  </IconButton>
                  {!locked && (
                    <IconButton
                      label={`Supprimer ${p.numero}`}
                      onClick={() => onRemove(p)}
                      className="rounded p-1 text-accent hover:bg-gray-200"
                    >
                      <IconTrash size={18} />
                    </IconButton>
                  )}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </CuedScroller>
  );
}
