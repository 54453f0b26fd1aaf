// The main window's root: the frame with the current page.
import { KitProviders } from './KitProviders';
import { MainLayout } from './MainLayout';
import { usePage } from './PageContext';
import { pageFor } from './routes';

export default function MainWindow() {
  const { page, editingConcoursId } = usePage();
  return (
    <KitProviders>
      <MainLayout>{pageFor(page, editingConcoursId)}</MainLayout>
    </KitProviders>
  );
}
