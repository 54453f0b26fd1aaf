// The rounds page: one tab per round and a results tab; the draw, the scores, the
// provisional ranking and the validation of a round; the final results with the prizes.
import { useCallback, useState } from 'react';
import { Button } from '@mantine/core';
import { FinalResults, ProvisionalRanking } from './RankingPanels';
import { RoundTabs } from './RoundTabs';
import { lastFinishedNumero, RESULTS } from './rounds';
import { ScoreEntryPanel } from './ScoreEntryPanel';
import { useFinalisable } from './useFinalisable';
import { useRoundActions } from './useRoundActions';
import { useRoomBelow } from './useRoomBelow';
import { useRounds } from './useRounds';
import { useTournament } from './useTournament';

export default function PartiesPage({ concoursId }: { concoursId: number }) {
  const { concours, loading } = useTournament(concoursId);
  const { parties, tab, setTab, reload } = useRounds(concours);
  const selected = tab === RESULTS ? undefined : parties.find((p) => p.numero === tab);
  const { finalisable, check, hold, isShown } = useFinalisable(selected);

  // A save of the round shown holds its validation; once stored, its ranking is read
  // again (refresh) and the round checked again. A round whose validation found it not
  // ready also has its tables read again (reread). Saves go on after their tab is left:
  // those of another round change nothing here.
  const [refresh, setRefresh] = useState(0);
  const [reread, setReread] = useState(0);
  const onSaving = useCallback(
    (partieId: number) => {
      if (isShown(partieId)) hold();
    },
    [isShown, hold],
  );
  const onSaved = useCallback(
    (partieId: number) => {
      if (!isShown(partieId)) return;
      setRefresh((n) => n + 1);
      check();
    },
    [isShown, check],
  );
  const readAgain = useCallback(
    (partieId: number) => {
      if (!isShown(partieId)) return;
      setReread((n) => n + 1);
      setRefresh((n) => n + 1);
      check();
    },
    [isShown, check],
  );

  const { draw, validate } = useRoundActions({ round: selected, finalisable, reload, readAgain });
  const actionsRoom = useRoomBelow('--actions-room');

  if (loading || !concours) {
    return <p className="py-10 text-center text-gray-500">Chargement des parties...</p>;
  }

  let content = null;
  if (selected?.etat === 'pending') {
    content = (
      <div className="flex flex-col items-center gap-4 py-10">
        <p className="text-center">Le tirage n’a pas encore été effectué pour cette partie.</p>
        <Button onClick={() => void draw()}>Effectuer le tirage</Button>
      </div>
    );
  } else if (tab === RESULTS) {
    content = (
      <div className="rounded-lg bg-white p-4 shadow-card">
        <FinalResults concoursId={concours.id} partieNumero={lastFinishedNumero(parties)} />
      </div>
    );
  } else if (selected) {
    content = (
      // Side by side, room below the last cards for their scroll margin: a message coming
      // on one of them has room to show without moving the field typed in.
      <div className="flex flex-col gap-4 lg:flex-row lg:items-start lg:pb-8">
        <div className="min-w-0 rounded-lg bg-white p-4 shadow-card lg:flex-1">
          <ScoreEntryPanel
            key={selected.id}
            partieId={selected.id}
            concours={concours}
            readOnly={selected.etat === 'finished'}
            reread={reread}
            onSaving={onSaving}
            onSaved={onSaved}
          />
        </div>
        {/* Side by side, the column stays in the window as the cards scroll, no taller
            than the room the page area leaves it: the ranking gives up height, never the
            button under it. Stacked, the button stays at the page area's foot. */}
        <div
          ref={actionsRoom}
          className="flex min-w-0 flex-col gap-4 max-lg:contents lg:sticky lg:top-4 lg:max-h-(--actions-room) lg:w-96 lg:shrink-0"
        >
          <div className="flex min-h-0 flex-col rounded-lg bg-white p-4 shadow-card">
            <ProvisionalRanking
              key={selected.numero}
              concoursId={concours.id}
              partieNumero={selected.numero}
              refresh={refresh}
            />
          </div>
          <div className="shrink-0 max-lg:sticky max-lg:bottom-0 max-lg:z-20 max-lg:-my-2 max-lg:bg-background max-lg:py-2">
            <Button fullWidth disabled={!finalisable} onClick={() => void validate()}>
              Valider les scores
            </Button>
          </div>
        </div>
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 py-4">
      <RoundTabs parties={parties} tab={tab} onChoose={setTab} />
      {content}
    </div>
  );
}
