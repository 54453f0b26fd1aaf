import { Fragment } from 'react';
import { IconChevronRight, IconHome } from '@tabler/icons-react';
import { usePage } from '../navigation/PageContext';
import { usePageTitle } from '../navigation/PageTitleContext';
import { useBreadcrumbs } from '../navigation/BreadcrumbsContext';
import { breadcrumbItems, crumbAction } from './pages';

export function Breadcrumbs() {
  const { page, setPage } = usePage();
  const { title, concoursTitle } = usePageTitle();
  const { extras, mode } = useBreadcrumbs();
  const built = breadcrumbItems(page, mode, extras, concoursTitle);

  if ('text' in built) {
    // As high as a trail even while empty, so that the header keeps its height.
    return <p className="min-h-5 text-sm text-text/80">{built.text}</p>;
  }

  const { items } = built;
  return (
    <nav aria-label="Fil d’Ariane" className="text-sm text-text/70">
      <ol className="flex flex-wrap items-center gap-1">
        {items.map((item, i) => {
          const last = i === items.length - 1;
          const action = last ? null : crumbAction(item, setPage);
          const text = last && title !== '' ? title : item.label;
          const content = (
            // A flex box, not a line of text: the icon's baseline would make the line
            // taller than the dashboard's greeting.
            <span className="flex items-center gap-1 whitespace-nowrap">
              {i === 0 && <IconHome size={14} aria-hidden className="shrink-0" />}
              {text}
            </span>
          );
          return (
            <Fragment key={i}>
              {i > 0 && (
                <li aria-hidden className="flex items-center">
                  <IconChevronRight size={14} />
                </li>
              )}
              <li className="flex items-center whitespace-nowrap">
                {last ? (
                  <span aria-current="page" className="font-medium text-text">
                    {content}
                  </span>
                ) : action ? (
                  <a
                    href="#"
                    className="cursor-pointer hover:text-primary hover:underline"
                    onClick={(e) => {
                      e.preventDefault();
                      action();
                    }}
                  >
                    {content}
                  </a>
                ) : (
                  content
                )}
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}
