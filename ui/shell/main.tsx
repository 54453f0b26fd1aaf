import { createRoot } from 'react-dom/client';
import '../assets/styles.css';
import { currentLabel } from '../lib/bridge';
import { BreadcrumbsProvider } from './BreadcrumbsContext';
import { PageProvider } from './PageContext';
import { loadWindowRoot, WindowRoot } from './WindowRoot';

// The window's own code is asked for at once, while the tree below is first built.
void loadWindowRoot(currentLabel()).catch(() => {}); // WindowRoot reports a failed load

createRoot(document.getElementById('root')!).render(
  <PageProvider>
    <BreadcrumbsProvider>
      <WindowRoot />
    </BreadcrumbsProvider>
  </PageProvider>,
);
