import { Fragment, useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { IconArrowLeft } from '@tabler/icons-react';
import { Toaster } from 'sonner';
import { thisWindow, type StopListening } from '../lib/bridge';
import { useLatestOnly } from '../lib/useLatestOnly';
import { usePage } from '../navigation/PageContext';
import { usePageTitle } from '../navigation/PageTitleContext';
import { Breadcrumbs } from './Breadcrumbs';
import { SideBar } from './SideBar';
import { TitleBar } from './TitleBar';
import { HallButtons, useHallDisplay } from './HallButtons';
import { backTarget, pageHeading, pageLabel } from './pages';
import { DialogHost } from '../kit/dialogs';

/** Follows the window's maximised state, including changes made by the system. */
function useIsMaximized(): boolean {
  const [isMax, setIsMax] = useState(false);
  // Resizes come in bursts: only the answer to the latest reading counts.
  const readings = useLatestOnly();
  useEffect(() => {
    const win = thisWindow();
    let unlisten: StopListening | null = null;
    // A listener registered once the frame is gone is removed at once.
    let gone = false;
    const read = () => {
      const isLatest = readings.ask();
      win.isMaximized().then(
        (m) => {
          if (isLatest()) setIsMax(m);
        },
        () => {},
      );
    };
    read();
    win.onResized(read).then(
      (u) => {
        if (gone) u();
        else unlisten = u;
      },
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [readings]);
  return isMax;
}

/** Above a page's footer row: its buttons, the page's padding and a margin. */
const TOAST_OFFSET = 96;

export function MainLayout({ children }: { children?: ReactNode }) {
  const { page, setPage, editingConcoursId } = usePage();
  const { title, setTitle, concoursTitle } = usePageTitle();
  const [collapsed, setCollapsed] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const isMax = useIsMaximized();
  const hall = useHallDisplay(editingConcoursId);

  // The title goes back to the page's label before the new page is drawn, so a title
  // the page sets for itself always wins.
  const [titledPage, setTitledPage] = useState<string | null>(null);
  useLayoutEffect(() => {
    setTitle(pageLabel(page));
    // The page mounts only once its title was reset, in a render this starts before anything
    // is painted; the reset cannot be made while rendering: the title's state lies above.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setTitledPage(page);
  }, [page, setTitle]);

  const heading = pageHeading(page, title, concoursTitle);

  return (
    <div className="flex h-full w-full overflow-hidden bg-background text-text">
      <div className="hidden h-full md:flex">
        <SideBar page={page} setPage={setPage} collapsed={collapsed} />
      </div>

      <div className="flex min-w-0 flex-1 flex-col">
        <TitleBar
          variant="main"
          collapsed={collapsed}
          onToggleCollapsed={() => setCollapsed((c) => !c)}
          onOpenMobile={() => setDrawerOpen(true)}
          isMax={isMax}
        />

        <header className="flex items-center justify-between gap-4 border-b border-text/10 px-4 py-3 backdrop-blur">
          <div className="min-w-0">
            <div className="flex items-center gap-2">
              {page !== 'dashboard' && (
                <button
                  type="button"
                  aria-label="Retour"
                  title="Retour"
                  onClick={() => setPage(backTarget(page))}
                  className="cursor-pointer rounded p-0.5 text-text hover:text-primary"
                >
                  <IconArrowLeft size={20} />
                </button>
              )}
              <h1 className="truncate text-lg font-semibold text-text">{heading}</h1>
            </div>
            <div className="mt-1">
              <Breadcrumbs />
            </div>
          </div>
          {editingConcoursId !== null && (
            <div className="flex min-w-0 shrink items-center gap-2">
              <HallButtons hall={hall} concoursId={editingConcoursId} />
            </div>
          )}
        </header>

        {/* The toasts stand at the bottom centre of the page area, whatever it scrolls. */}
        <div className="relative min-h-0 flex-1">
          {/* Raised above the pages' bottom row of buttons ("Imprimer la feuille de points"),
              which a toast must not cover while the organiser needs them. */}
          <Toaster
            position="bottom-center"
            offset={{ bottom: TOAST_OFFSET }}
            richColors
            closeButton={false}
            className="page-toaster"
          />
          <main className="absolute inset-0 overflow-y-auto px-4">
            <DialogHost />
            {titledPage === page && <Fragment key={page}>{children}</Fragment>}
          </main>
        </div>
      </div>

      {drawerOpen && (
        <div className="fixed inset-0 z-40 flex md:hidden">
          <div
            data-testid="drawer-backdrop"
            className="flex-1 bg-black/50"
            onClick={() => setDrawerOpen(false)}
          />
          <SideBar
            page={page}
            setPage={setPage}
            collapsed={false}
            onNavigate={() => setDrawerOpen(false)}
          />
        </div>
      )}
    </div>
  );
}
