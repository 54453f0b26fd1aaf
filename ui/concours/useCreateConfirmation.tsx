import { useRef, type FormEvent, type KeyboardEvent } from 'react';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import type { ConcoursFormValues } from './rules';

/**
 * The creation's confirmation: the button (or Enter in an input) opens it; only then is
 * the form submitted, through the web view's own submission, which checks the inputs'
 * constraints first. The action lasts until the submission's work has ended, so a second
 * click in between does nothing. An edit form never submits.
 */
export function useCreateConfirmation(
  values: ConcoursFormValues,
  editing: boolean,
  onSubmit: ((values: ConcoursFormValues) => unknown) | undefined,
) {
  const formRef = useRef<HTMLFormElement>(null);
  const submitted = useRef<unknown>(null);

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

  return { formRef, askCreate, handleSubmit, enterAsks };
}
