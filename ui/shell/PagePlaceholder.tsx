import { useEffect } from 'react';
import { useBreadcrumbs } from './BreadcrumbsContext';

/** Shown in the page area for a page that is not built yet. */
export function PagePlaceholder() {
  return <p className="py-6 text-sm text-text/70">Cette page n’est pas encore disponible.</p>;
}

/** The home page until its content exists: the greeting in place of the trail. */
export function DashboardPlaceholder() {
  const { setCustomText, reset } = useBreadcrumbs();
  useEffect(() => {
    setCustomText('Bienvenue 👋');
    return reset;
  }, [setCustomText, reset]);
  return <PagePlaceholder />;
}
