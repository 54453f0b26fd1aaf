import { FormSection } from './FormSection';
import {
  longDateText,
  participationSummary,
  rulesSummary,
  tirageSummary,
  type ConcoursFormValues,
} from './rules';

// A name or a place of one long word wraps inside its box.
const SUMMARY =
  'rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700 break-words';

/** The sections of a created tournament, read only: its settings cannot be changed. */
export function ConcoursSummary({ values }: { values: ConcoursFormValues }) {
  const [rulesLine1, rulesLine2] = rulesSummary(values);
  return (
    <>
      <FormSection title="Informations générales">
        <div className={SUMMARY}>
          <p className="font-bold">{values.nom}</p>
          {values.lieu !== '' && <p>Lieu : {values.lieu}</p>}
          <p>Date : {longDateText(values.date)}</p>
        </div>
      </FormSection>

      <FormSection title="Règles du jeu">
        <p className={SUMMARY}>
          {rulesLine1}
          <br />
          {rulesLine2}
        </p>
      </FormSection>

      <FormSection title="Mode de participation">
        <p className={SUMMARY}>{participationSummary(values.mode_participation)}</p>
      </FormSection>

      <FormSection title="Tirage">
        <p className={SUMMARY}>{tirageSummary(values.mode_tirage)}</p>
      </FormSection>

      <FormSection title="Règlement (optionnel)">
        <p className={`${SUMMARY} whitespace-pre-wrap`}>
          {values.reglement !== ''
            ? values.reglement
            : "Aucune information supplémentaire n'a été renseignée."}
        </p>
      </FormSection>
    </>
  );
}
