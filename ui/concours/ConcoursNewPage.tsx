// A new tournament: the form, then its edit page.
import { createConcours, getConcours } from '../lib/api/concours';
import { useSingleFlight } from '../lib/useSingleFlight';
import { notifyPromise } from '../kit/notify';
import { usePage } from '../navigation/PageContext';
import { ConcoursForm } from './ConcoursForm';
import type { ConcoursFormValues } from './rules';

export default function ConcoursNewPage() {
  const { setPage, setEditingConcoursId } = usePage();

  const create = useSingleFlight(async (values: ConcoursFormValues) => {
    let id: number;
    try {
      id = await notifyPromise(createConcours(values), {
        loading: 'Enregistrement...',
        success: <b>Concours enregistré !</b>,
        error: <b>Erreur lors de l'enregistrement.</b>,
      });
    } catch {
      // The notification shows the failure; the form stays as it was.
      return;
    }
    try {
      await getConcours(id);
    } catch (e) {
      // The tournament exists and is listed; the page stays on the form.
      console.error('get_concours', e);
      return;
    }
    setEditingConcoursId(id);
    setPage('concours-edit');
  });

  return (
    <div className="mx-auto flex h-full w-full max-w-4xl flex-col py-6">
      <ConcoursForm mode="create" onSubmit={create} />
    </div>
  );
}
