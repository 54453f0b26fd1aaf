// The tournament form: inputs when creating, a read-only summary once created (a
// tournament's settings cannot be changed).
import {
  useRef,
  useState,
  type ChangeEvent,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { IconChartBar, IconRefresh, IconUser, IconUsersGroup } from '@tabler/icons-react';
import type { Concours, ModeParticipation, ModeTirage } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import { DateField } from '../kit/DateField';
import { CuedScroller } from '../kit/CuedScroller';
import { FloatingInput } from '../kit/FloatingInput';
import { OptionCardGroup } from '../kit/OptionCardGroup';
import { ScoreSheetButton } from './ScoreSheetButton';
import {
  formValuesFrom,
  longDateText,
  MAX_NB_PARTIES,
  PARTICIPATION_OPTIONS,
  participationSummary,
  REGLEMENT_MAX,
  rulesSummary,
  TIRAGE_OPTIONS,
  tirageSummary,
  totalPointsTable,
  type ConcoursFormValues,
} from './rules';

export interface ConcoursFormProps {
  /** The loaded tournament (edit mode). */
  defaultValues?: Concours;
  /** Receives the form's values once the web view's own checks have passed. */
  onSubmit?: (values: ConcoursFormValues) => unknown;
  mode?: 'create' | 'edit';
}

const ICON = { size: 28, stroke: 1.6 };
const PARTICIPATION_ICONS: Record<ModeParticipation, ReactNode> = {
  equipes: <IconUsersGroup {...ICON} />,
  individuel: <IconUser {...ICON} />,
};
const TIRAGE_ICONS: Record<ModeTirage, ReactNode> = {
  classement: <IconChartBar {...ICON} />,
  aleatoire: <IconRefresh {...ICON} />,
};
const withIcons = <T extends string>(
  options: ReadonlyArray<{ id: T; label: string; description: string }>,
  icons: Record<T, ReactNode>,
) => options.map((o) => ({ ...o, icon: icons[o.id] }));

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h2 className="mb-3 text-lg font-semibold text-gray-800">{title}</h2>
      {children}
    </section>
  );
}

const SUMMARY = 'rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700';

export function ConcoursForm({ defaultValues, onSubmit, mode = 'create' }: ConcoursFormProps) {
  // The loaded values are taken once, when the form is shown.
  const [values, setValues] = useState<ConcoursFormValues>(() => formValuesFrom(defaultValues));
  const formRef = useRef<HTMLFormElement>(null);
  const submitted = useRef<unknown>(null);
  const editing = mode === 'edit';

  const set = <K extends keyof ConcoursFormValues>(key: K, value: ConcoursFormValues[K]) =>
    setValues((v) => {
      const next = { ...v, [key]: value };
      if (!editing && (key === 'donnes_par_partie' || key === 'points_par_tour')) {
        next.total_points_table = totalPointsTable(next.donnes_par_partie, next.points_par_tour);
      }
      return next;
    });
  const text = (key: 'nom' | 'lieu') => (e: ChangeEvent<HTMLInputElement>) =>
    set(key, e.target.value);
  // An emptied number input gives 0.
  const num =
    (key: 'nb_parties' | 'donnes_par_partie' | 'min_points_equipe') =>
    (e: ChangeEvent<HTMLInputElement>) =>
      set(key, Number(e.target.value));

  // The button opens the confirmation; only then is the form submitted, through the
  // web view's own submission, which checks the inputs' constraints first. The action
  // lasts until the submission's work has ended, so a second click in between does nothing.
  const askCreate = useSingleFlight(async () => {
    const confirmed = await confirmDialog({
      title: 'Valider la création de ce concours ?',
      content: <p>Les informations ne seront plus modifiables.</p>,
      icon: 'warning',
      confirmLabel: 'Oui, créer le concours',
      confirmColor: DIALOG_COLORS.positive,
    });
    if (!confirmed) return;
    submitted.current = null;
    formRef.current?.requestSubmit();
    await submitted.current;
  });

  const handleSubmit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (editing) return;
    submitted.current = onSubmit?.({ ...values });
  };

  const enterAsks = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    void askCreate();
  };

  const [rulesLine1, rulesLine2] = rulesSummary(values);

  return (
    <form
      id="concours-form"
      ref={formRef}
      onSubmit={handleSubmit}
      className="flex h-full min-h-0 flex-col gap-4"
    >
      <CuedScroller
        className="flex-1 rounded-lg border border-gray-200 bg-white"
        scrollClassName="space-y-6 p-6"
      >
        <Section title="Informations générales">
          {editing ? (
            <div className={SUMMARY}>
              <p className="font-bold">{values.nom}</p>
              {values.lieu !== '' && <p>Lieu : {values.lieu}</p>}
              <p>Date : {longDateText(values.date)}</p>
            </div>
          ) : (
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <FloatingInput
                label="Nom du concours *"
                name="nom"
                required
                value={values.nom}
                onChange={text('nom')}
                onKeyDown={enterAsks}
              />
              <FloatingInput
                label="Lieu"
                name="lieu"
                value={values.lieu}
                onChange={text('lieu')}
                onKeyDown={enterAsks}
              />
              <DateField
                label="Date *"
                name="date"
                required
                value={values.date}
                onChange={(day) => set('date', day)}
                onKeyDown={enterAsks}
              />
            </div>
          )}
        </Section>

        <Section title="Règles du jeu">
          {editing ? (
            <p className={SUMMARY}>
              {rulesLine1}
              <br />
              {rulesLine2}
            </p>
          ) : (
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <FloatingInput
                label="Nombre de parties *"
                name="nb_parties"
                type="number"
                required
                min={1}
                max={MAX_NB_PARTIES}
                value={values.nb_parties}
                onChange={num('nb_parties')}
                onKeyDown={enterAsks}
              />
              <FloatingInput
                label="Donnes par partie *"
                name="donnes_par_partie"
                type="number"
                required
                min={1}
                value={values.donnes_par_partie}
                onChange={num('donnes_par_partie')}
                onKeyDown={enterAsks}
              />
              <FloatingInput
                label="Points minimum équipe *"
                name="min_points_equipe"
                type="number"
                required
                min={0}
                value={values.min_points_equipe}
                onChange={num('min_points_equipe')}
                onKeyDown={enterAsks}
              />
            </div>
          )}
        </Section>

        <Section title="Mode de participation">
          {editing ? (
            <p className={SUMMARY}>{participationSummary(values.mode_participation)}</p>
          ) : (
            <OptionCardGroup
              options={withIcons(PARTICIPATION_OPTIONS, PARTICIPATION_ICONS)}
              value={values.mode_participation}
              onChange={(id) => set('mode_participation', id)}
            />
          )}
        </Section>

        <Section title="Tirage">
          {editing ? (
            <p className={SUMMARY}>{tirageSummary(values.mode_tirage)}</p>
          ) : (
            <OptionCardGroup
              options={withIcons(TIRAGE_OPTIONS, TIRAGE_ICONS)}
              value={values.mode_tirage}
              onChange={(id) => set('mode_tirage', id)}
            />
          )}
        </Section>

        <Section title="Règlement (optionnel)">
          {editing ? (
            <p className={`${SUMMARY} whitespace-pre-wrap break-words`}>
              {values.reglement !== ''
                ? values.reglement
                : "Aucune information supplémentaire n'a été renseignée."}
            </p>
          ) : (
            <div>
              <textarea
                name="reglement"
                rows={6}
                maxLength={REGLEMENT_MAX}
                value={values.reglement}
                placeholder="Ajoutez ici des précisions qui seront intégrées au règlement du concours."
                onChange={(e) => set('reglement', e.target.value)}
                // No line break can be typed in the rules.
                onKeyDown={(e) => e.key === 'Enter' && e.preventDefault()}
                className="block w-full resize-none rounded-lg border border-gray-300 bg-white p-2.5 text-sm text-text focus:border-primary focus:outline-none"
              />
              <p className="mt-1 text-right text-xs text-gray-500">
                {values.reglement.length} / {REGLEMENT_MAX} caractères
              </p>
            </div>
          )}
        </Section>
      </CuedScroller>

      <div className="flex items-center justify-end gap-3">
        {editing ? (
          <ScoreSheetButton
            values={{
              nom: values.nom,
              lieu: values.lieu,
              donnes_par_partie: values.donnes_par_partie,
              total_points_table: values.total_points_table,
              nb_parties: values.nb_parties,
              reglement: values.reglement,
            }}
          />
        ) : (
          <button
            type="submit"
            onClick={(e) => {
              e.preventDefault();
              void askCreate();
            }}
            className="cursor-pointer rounded-lg bg-primary px-5 py-2.5 text-sm font-medium text-white shadow-sm hover:bg-secondary"
          >
            Créer le concours
          </button>
        )}
      </div>
    </form>
  );
}
