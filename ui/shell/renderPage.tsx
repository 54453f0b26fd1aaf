import { createRoot, type Root } from 'react-dom/client';
import { BreadcrumbsProvider } from '../navigation/BreadcrumbsContext';
import { PageProvider } from '../navigation/PageContext';
import { WindowRoot } from './WindowRoot';
import { loadWindowRoot } from './windowRoots';

/** Builds the page tree once the window's root has arrived, so that the first frame React
 *  draws holds it (it replaces what the document showed before). */
export async function renderPage(label: string): Promise<Root> {
  await loadWindowRoot(label).catch(() => {}); // WindowRoot reports a failed load
  const root = createRoot(document.getElementById('root')!);
  root.render(
    <PageProvider>
      <BreadcrumbsProvider>
        <WindowRoot />
      </BreadcrumbsProvider>
    </PageProvider>,
  );
  return root;
}
