// Every tournament.
import { usePage } from '../navigation/PageContext';
import { NewConcoursButton } from './NewConcoursButton';
import { RecentConcoursList } from './RecentConcoursList';

export default function ConcoursListPage() {
  const { setPage } = usePage();
  return (
    <div className="flex flex-col gap-5 py-6">
      <div className="flex flex-col gap-4 md:flex-row md:items-center md:justify-between">
        <h2 className="text-xl font-semibold text-gray-700">Tous les concours</h2>
        <NewConcoursButton onClick={() => setPage('concours-new')} />
      </div>
      <RecentConcoursList defaultView="grid" />
    </div>
  );
}
