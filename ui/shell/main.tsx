import { createRoot } from 'react-dom/client';
import '../assets/styles.css';
import { BreadcrumbsProvider } from './BreadcrumbsContext';
import { PageProvider } from './PageContext';
import { WindowRoot } from './WindowRoot';

createRoot(document.getElementById('root')!).render(
  <PageProvider>
    <BreadcrumbsProvider>
      <WindowRoot />
    </BreadcrumbsProvider>
  </PageProvider>,
);
