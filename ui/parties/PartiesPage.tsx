// The rounds page: one tab per round and a results tab; the draw, the scores, the
// provisional ranking and the validation of a round; the final results with the prizes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button } from '@mantine/core';
import { IconDots } from '@tabler/icons-react';
import { getConcours } from '../lib/api/concours';
import { canFinalizePartie, effectuerTirage, setEtatPartie } from '../lib/api/parties';
import type { Concours, Partie } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import { notifyPromise } from '../kit/notify';
import { usePageTitle } from '../navigation/PageTitleContext';
import { loadParties } from './loadParties';
import { FinalResults, ProvisionalRanking } from './RankingPanels';
import { allFinished, arrivalTab, lastFinishedNumero, RESULTS, roundPillEnabled, sortParties, tabTitle, type Tab } from './rounds';
import { ScoreEntryPanel } from './ScoreEntryPanel';

function Pill({ label, selected, enabled, onClick }: { label: string; selected: boolean; enabled: boolean; onClick: () => void }) {
  const look = selected
    ? 'border-primary bg-primary text-white'
    : `border-gray-300 bg-white text-text ${enabled ? 'hover:bg-secondary hover:text-white' : ''}`;
  return (
    <button
      type="button"
      disabled={!enabled}
      aria-pressed={selected}
      onClick={onClick}
      className={`shrink-0 cursor-pointer whitespace-nowrap rounded-full border px-4 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-20 ${look}`}
    >
      {label}
    </button>
  );
}

export default function PartiesPage({ concoursId }: { concoursId: number }) {
  const { setConcoursTitle, setTitle } = usePageTitle();
  const [concours, setConcours] = useState<Concours | null>(null);
  const [loading, setLoading] = useState(true);
  const [parties, setParties] = useState<Partie[]>([]);
  const [tab, setTab] = useState<Tab>(1);
  const [roundsRead, setRoundsRead] = useState(false);
  const [finalisable, setFinalisable] = useState(false);
  const [refresh, setRefresh] = useState(0);
  const [reread, setReread] = useState(0);

  useEffect(() => {
    let gone = false;
    getConcours(concoursId)
      .then(
        (c) => {
          if (gone) return;
          setConcours(c);
          setConcoursTitle(c.nom);
        },
        (e) => console.error('Erreur chargement concours', e),
      )
      .finally(() => {
        if (!gone) setLoading(false);
      });
    return () => {
      gone = true;
    };
  }, [concoursId, setConcoursTitle]);

  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const loadRounds = useCallback(async (c: Concours) => {
    try {
      const sorted = sortParties(await loadParties(c.id, c.nb_parties));
      if (!alive.current) return;
      setParties(sorted);
      setTab(arrivalTab(sorted));
    } catch (e) {
      console.error('Erreur lors du chargement des parties :', e);
    }
    if (alive.current) setRoundsRead(true);
  }, []);

  useEffect(() => {
    if (concours) void loadRounds(concours);
  }, [concours, loadRounds]);

  useEffect(() => {
    if (roundsRead) setTitle(tabTitle(tab));
  }, [roundsRead, tab, setTitle]);

  const selected = tab === RESULTS ? undefined : parties.find((p) => p.numero === tab);
  const lastFinished = lastFinishedNumero(parties);

  // Answers of the check overlap while scores are saved: only the latest one counts,
  // and a save under way makes the round not ready until it is checked again.
  const checks = useRef(0);
  const checkFinalisable = useCallback((round: Partie | undefined) => {
    const seq = ++checks.current;
    if (!round) {
      setFinalisable(false);
      return;
    }
    canFinalizePartie(round.id).then(
      (ok) => {
        if (seq === checks.current) setFinalisable(ok && round.etat === 'active');
      },
      (e) => {
        console.error('Erreur lors de la vérification de la finalisation', e);
        if (seq === checks.current) setFinalisable(false);
      },
    );
  }, []);

  useEffect(() => checkFinalisable(selected), [selected, checkFinalisable]);

  // Saves go on after their tab is left; they only concern the round they belong to.
  const shown = useRef(selected);
  shown.current = selected;
  const onSaving = useCallback((partieId: number) => {
    if (shown.current?.id !== partieId) return;
    checks.current++;
    setFinalisable(false);
  }, []);
  const onSaved = useCallback(
    (partieId: number) => {
      if (shown.current?.id !== partieId) return;
      setRefresh((n) => n + 1);
      checkFinalisable(shown.current);
    },
    [checkFinalisable],
  );

  const draw = useSingleFlight(async () => {
    if (!selected || !concours) return;
    try {
      await notifyPromise(effectuerTirage(selected.id), {
        loading: 'Tirage en cours...',
        success: <b>Tirage effectué !</b>,
        error: <b>Erreur lors du tirage.</b>,
      });
    } catch {
      return; // the notification tells; nothing is read again
    }
    await loadRounds(concours);
  });

  const validate = useSingleFlight(async () => {
    if (!finalisable || !selected || !concours) return;
    const confirmed = await confirmDialog({
      title: 'Valider définitivement la partie ?',
      content: 'Les scores ne pourront plus être modifiés après validation.',
      icon: 'warning',
      confirmLabel: 'Oui, valider',
      confirmColor: DIALOG_COLORS.primary,
      cancelLabel: 'Annuler',
    });
    if (!confirmed) return;
    // Another copy of the program may have changed a score since the round was checked:
    // it is checked again right before it is closed, since a closed round cannot be mended.
    const round = selected;
    let ready = false;
    const closing = (async () => {
      ready = await canFinalizePartie(round.id);
      if (!ready) throw new Error('round not ready');
      await setEtatPartie(round.id, 'finished');
    })();
    try {
      await notifyPromise(closing, {
        loading: 'Validation...',
        success: <b>Partie terminée !</b>,
        error: <b>Erreur lors de la validation.</b>,
      });
    } catch {
      // The notification tells. A round not found ready shows the tables the core holds.
      if (!ready && shown.current?.id === round.id) {
        setReread((n) => n + 1);
        setRefresh((n) => n + 1);
        checkFinalisable(round);
      }
      return;
    }
    await loadRounds(concours);
  });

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
        <FinalResults concoursId={concours.id} partieNumero={lastFinished} />
      </div>
    );
  } else if (selected) {
    content = (
      <div className="flex flex-col gap-4 lg:flex-row lg:items-start">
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
        <div className="flex min-w-0 flex-col gap-4 lg:sticky lg:top-4 lg:w-96 lg:shrink-0">
          <div className="rounded-lg bg-white p-4 shadow-card">
            <ProvisionalRanking key={selected.numero} concoursId={concours.id} partieNumero={selected.numero} refresh={refresh} />
          </div>
          <Button fullWidth disabled={!finalisable} onClick={() => void validate()}>
            Valider les scores
          </Button>
        </div>
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 py-4">
      <div className="no-scrollbar flex items-center gap-2 overflow-x-auto" role="toolbar" aria-label="Parties">
        {parties.map((p) => (
          <Pill key={p.id} label={`Partie ${p.numero}`} selected={tab === p.numero} enabled={roundPillEnabled(p, lastFinished)} onClick={() => setTab(p.numero)} />
        ))}
        <IconDots size={20} className="shrink-0 text-gray-400" aria-hidden />
        <Pill label="Résultats" selected={tab === RESULTS} enabled={allFinished(parties)} onClick={() => setTab(RESULTS)} />
      </div>
      {content}
    </div>
  );
}
