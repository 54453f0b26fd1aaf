// The tournament form: inputs when creating, a read-only summary once created (a
// tournament's settings cannot be changed).
import type { Concours } from '../lib/records';
import { CuedScroller } from '../kit/CuedScroller';
import { ConcoursInputs } from './ConcoursInputs';
import { ConcoursSummary } from './ConcoursSummary';
import type { ConcoursFormValues } from './rules';
import { ScoreSheetButton } from './ScoreSheetButton';
import { useConcoursFormValues } from './useConcoursFormValues';
import { useCreateConfirmation } from './useCreateConfirmation';

export interface ConcoursFormProps {
  /** The loaded tournament (edit mode). */
  defaultValues?: Concours;
  /** Receives the form's values once the web view's own checks have passed. */
  onSubmit?: (values: ConcoursFormValues) => unknown;
  mode?: 'create' | 'edit';
}

export function ConcoursForm({ defaultValues, onSubmit, mode = 'create' }: ConcoursFormProps) {
  const editing = mode === 'edit';
  const { values, ...setters } = useConcoursFormValues(defaultValues, editing);
  const { formRef, askCreate, handleSubmit, enterAsks } = useCreateConfirmation(
    values,
    editing,
    onSubmit,
  );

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
        {editing ? (
          <ConcoursSummary values={values} />
        ) : (
          <ConcoursInputs values={values} {...setters} enterAsks={enterAsks} />
        )}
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
