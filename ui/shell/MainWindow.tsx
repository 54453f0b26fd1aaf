// The main window's root: the frame with the current page.
import { KitProviders } from '../kit/KitProviders';
import { usePage } from '../navigation/PageContext';
import { PageTitleProvider } from '../navigation/PageTitleContext';
import { MainLayout } from './MainLayout';
import { pageFor } from './routes';

export default function MainWindow() {
  const { page, editingConcoursId } = usePage();
  return (
    <KitProviders>
      <PageTitleProvider>
        <MainLayout>{pageFor(page, editingConcoursId)}</MainLayout>
      </PageTitleProvider>
    </KitProviders>
  );
}
