import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeEach, describe, expect, it } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

import { host, monitor, windowOpsOf } from '../test/fakeTransport';
import { FrameProviders, renderInFrame } from '../test/render';
import { MainLayout } from './MainLayout';
import { usePage } from '../navigation/PageContext';
import { usePageTitle } from '../navigation/PageTitleContext';
import { pageFor } from './routes';

/** Stand-ins for the tournament pages: they set their titles the way the real ones do. */
function TestPages() {
  const { page, setPage, setEditingConcoursId } = usePage();
  return (
    <MainLayout>
      {page === 'concours' ? (
        <button
          onClick={() => {
            setEditingConcoursId(12);
            setPage('concours-edit');
          }}
        >
          ouvrir
        </button>
      ) : page === 'concours-edit' ? (
        <EditPage />
      ) : page === 'concours-partie' ? (
        <RoundsPage />
      ) : (
        pageFor(page, null)
      )}
    </MainLayout>
  );
}

function EditPage() {
  const { setTitle, setConcoursTitle } = usePageTitle();
  const { setPage } = usePage();
  useEffect(() => {
    setTitle('Belote de Pâques');
    setConcoursTitle('Belote de Pâques');
  }, [setTitle, setConcoursTitle]);
  return <button onClick={() => setPage('concours-partie')}>jouer</button>;
}

function RoundsPage() {
  const { setTitle } = usePageTitle();
  useEffect(() => setTitle('Partie 1'), [setTitle]);
  return null;
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const crumbs = () =>
  within(screen.getByRole('navigation', { name: 'Fil d’Ariane' }))
    .getAllByRole('listitem')
    .map((li) => li.textContent)
    .filter((t) => t !== '');
const sidebar = () => within(screen.getByRole('complementary', { name: 'Menu principal' }));

beforeEach(() => {
  host.reset();
  host.handle('get_setting_command', () => 'default');
});

describe('navigation in the frame', () => {
  it('side bar, titles, trail and back arrow follow the page', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);

    await waitFor(() => expect(screen.getByText('Bienvenue 👋')).toBeInTheDocument());
    expect(heading()).toBe('Accueil');
    expect(screen.queryByRole('button', { name: 'Retour' })).toBeNull();
    expect(screen.queryByRole('navigation', { name: 'Fil d’Ariane' })).toBeNull();

    await user.click(sidebar().getByRole('button', { name: 'Paramètres' }));
    expect(heading()).toBe('Paramètres');
    expect(crumbs()).toEqual(['Accueil', 'Paramètres']);
    expect(screen.queryByText('Bienvenue 👋')).toBeNull();
    expect(sidebar().getByRole('button', { name: 'Paramètres' })).toHaveAttribute(
      'aria-current',
      'page',
    );

    await user.click(sidebar().getByRole('button', { name: 'Concours' }));
    expect(crumbs()).toEqual(['Accueil', 'Concours']);

    await user.click(screen.getByRole('button', { name: 'ouvrir' }));
    // The page's own title replaces the label that the reset put there.
    await waitFor(() => expect(heading()).toBe('Belote de Pâques'));
    expect(crumbs()).toEqual(['Accueil', 'Concours', 'Belote de Pâques']);
    expect(sidebar().getByRole('button', { name: 'Concours' })).toHaveAttribute(
      'aria-current',
      'page',
    );

    await user.click(screen.getByRole('button', { name: 'jouer' }));
    await waitFor(() =>
      expect(crumbs()).toEqual(['Accueil', 'Concours', 'Belote de Pâques', 'Partie 1']),
    );
    expect(heading()).toBe('Belote de Pâques');
    const current = screen.getByText('Partie 1').closest('[aria-current]');
    expect(current).toHaveAttribute('aria-current', 'page');

    // The tournament crumb leads back to the edit page.
    await user.click(screen.getByRole('link', { name: 'Belote de Pâques' }));
    await waitFor(() => expect(crumbs()).toEqual(['Accueil', 'Concours', 'Belote de Pâques']));

    await user.click(screen.getByRole('button', { name: 'Retour' }));
    expect(heading()).toBe('Concours');
    await user.click(screen.getByRole('button', { name: 'Retour' }));
    expect(heading()).toBe('Accueil');
    expect(screen.getByText('Bienvenue 👋')).toBeInTheDocument();
  });

  it('leaving a page that set a title brings back the next page’s label', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await user.click(sidebar().getByRole('button', { name: 'Concours' }));
    await user.click(screen.getByRole('button', { name: 'ouvrir' }));
    await waitFor(() => expect(heading()).toBe('Belote de Pâques'));
    await user.click(sidebar().getByRole('button', { name: 'Paramètres' }));
    expect(heading()).toBe('Paramètres');
    expect(crumbs()).toEqual(['Accueil', 'Paramètres']);
  });

  it('collapsing the side bar hides labels and footer but keeps the page', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await waitFor(() => expect(sidebar().getByText('v 1.2.3')).toBeInTheDocument());
    const logo = () =>
      screen
        .getByRole('complementary', { name: 'Menu principal' })
        .querySelector('svg')
        ?.getAttribute('viewBox');
    expect(logo()).toBe('0 0 197.469 113.391');
    await user.click(screen.getByRole('button', { name: 'Replier le menu' }));
    expect(sidebar().queryByText('v 1.2.3')).toBeNull();
    expect(sidebar().queryByText('Paramètres', { selector: '.truncate' })).toBeNull();
    expect(logo()).toBe('0 0 109.2 120');
    expect(screen.getByRole('button', { name: 'Déplier le menu' })).toBeInTheDocument();
    expect(heading()).toBe('Accueil');
  });

  it('the drawer closes on a choice', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await user.click(screen.getByRole('button', { name: 'Menu' }));
    const drawers = screen.getAllByRole('complementary', { name: 'Menu principal' });
    expect(drawers).toHaveLength(2);
    await user.click(within(drawers[1]).getByRole('button', { name: 'Paramètres' }));
    expect(screen.getAllByRole('complementary', { name: 'Menu principal' })).toHaveLength(1);
    expect(heading()).toBe('Paramètres');
  });
});

describe('the breadcrumb line, frame by frame', () => {
  it('the dashboard shows its greeting from its first frame and never a trail; the next page never shows the greeting', async () => {
    // Rendered outside the test helpers' batching, so that every state the page leaves
    // between two tasks (when a frame may be drawn) can be seen.
    const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const wasAct = env.IS_REACT_ACT_ENVIRONMENT;
    env.IS_REACT_ACT_ENVIRONMENT = false;
    const container = document.body.appendChild(document.createElement('div'));
    const line = () => {
      const header = container.querySelector('header');
      if (!header) return null;
      const nav = header.querySelector('nav');
      return nav ? `trail: ${nav.textContent}` : `text: ${header.querySelector('p')?.textContent}`;
    };
    const seen: string[] = [];
    const observer = new MutationObserver(() => {
      const now = line();
      if (now !== null && now !== seen.at(-1)) seen.push(now);
    });
    observer.observe(container, { subtree: true, childList: true, characterData: true });
    const root = createRoot(container);
    try {
      host.handle('count_concours', () => 0);
      host.handle('get_concours', () => []);
      root.render(
        <FrameProviders>
          <TestPages />
        </FrameProviders>,
      );
      await waitFor(() => expect(container.querySelector('h1')?.textContent).toBe('Accueil'));
      await waitFor(() => expect(container.textContent).toContain('Nombre total de concours'));
      expect(seen).toEqual(['text: Bienvenue 👋']);

      seen.length = 0;
      within(container).getAllByRole('button', { name: 'Paramètres' })[0].click();
      await waitFor(() => expect(container.querySelector('h1')?.textContent).toBe('Paramètres'));
      expect(seen).toEqual(['trail: AccueilParamètres']);
    } finally {
      observer.disconnect();
      root.unmount();
      container.remove();
      env.IS_REACT_ACT_ENVIRONMENT = wasAct;
    }
  });
});

describe('title bar', () => {
  it('the maximise icon follows the window, also after a change made by the system', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Agrandir' })).toBeInTheDocument(),
    );
    await user.click(screen.getByRole('button', { name: 'Agrandir' }));
    expect(windowOpsOf('main')).toContain('maximize');
    act(() => host.deliver('window:resized', { width: 1600, height: 900 }, 'main'));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Restaurer' })).toBeInTheDocument(),
    );

    host.maximized = false; // unmaximised by the window manager
    act(() => host.deliver('window:resized', { width: 800, height: 600 }, 'main'));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Agrandir' })).toBeInTheDocument(),
    );
  });

  it('a press on the drag area moves the window, a double press toggles maximise', async () => {
    renderInFrame(<TestPages />);
    const drag = screen.getByTestId('titlebar-drag');
    const { fireEvent } = await import('@testing-library/react');
    fireEvent.mouseDown(drag, { button: 0, detail: 1 });
    fireEvent.mouseDown(drag, { button: 0, detail: 2 });
    await waitFor(() => expect(windowOpsOf('main')).toEqual(['start_dragging', 'maximize']));
    fireEvent.mouseDown(drag, { button: 2, detail: 1 });
    expect(windowOpsOf('main')).toEqual(['start_dragging', 'maximize']);
  });

  it('minimise and close act on the current window', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await user.click(screen.getByRole('button', { name: 'Réduire' }));
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(windowOpsOf('main')).toEqual(['minimize', 'close']);
  });
});

describe('hall display buttons', () => {
  it('appear once a tournament is opened, open and close the hall, and follow salle:closed', async () => {
    const user = userEvent.setup();
    host.monitors = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080)];
    host.primary = host.monitors[0];
    renderInFrame(<TestPages />);
    expect(screen.queryByRole('button', { name: /écran salle/i })).toBeNull();

    await user.click(sidebar().getByRole('button', { name: 'Concours' }));
    await user.click(screen.getByRole('button', { name: 'ouvrir' }));
    await user.click(await screen.findByRole('button', { name: 'Écran salle' }));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Fermer l’écran salle' })).toBeInTheDocument(),
    );
    expect(host.created.map((c) => c.options.url)).toEqual(['/?concoursId=12']);
    expect(await screen.findByText('Écran salle ouvert')).toBeInTheDocument();

    // The hall closes itself: the toggle goes back.
    host.windows.delete('ecran-salle');
    act(() => host.deliver('salle:closed'));
    expect(screen.getByRole('button', { name: 'Écran salle' })).toBeInTheDocument();

    // The buttons stay on other pages.
    await user.click(sidebar().getByRole('button', { name: 'Paramètres' }));
    expect(screen.getByRole('button', { name: 'Écran salle' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Écran salle' }));
    await user.click(await screen.findByRole('button', { name: 'Fermer l’écran salle' }));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Écran salle' })).toBeInTheDocument(),
    );
    expect(windowOpsOf('ecran-salle')).toContain('destroy');
    expect(host.windows.has('ecran-salle')).toBe(false);
  });

  it('the flag is read from the windows when a tournament is opened', async () => {
    const user = userEvent.setup();
    host.windows.add('ecran-salle');
    renderInFrame(<TestPages />);
    await user.click(sidebar().getByRole('button', { name: 'Concours' }));
    await user.click(screen.getByRole('button', { name: 'ouvrir' }));
    expect(await screen.findByRole('button', { name: 'Fermer l’écran salle' })).toBeInTheDocument();
  });

  it('with no monitor nothing opens and the toggle stays off', async () => {
    const user = userEvent.setup();
    renderInFrame(<TestPages />);
    await user.click(sidebar().getByRole('button', { name: 'Concours' }));
    await user.click(screen.getByRole('button', { name: 'ouvrir' }));
    // Toasts of earlier cases may still be on their way out.
    const toasts = () => screen.queryAllByText('Écran salle ouvert').length;
    const before = toasts();
    await user.click(await screen.findByRole('button', { name: 'Écran salle' }));
    // The primary monitor is asked last, once the list came back empty; what
    // follows its answer runs within the same turn.
    await waitFor(() =>
      expect(host.calls.map((c) => c.cmd)).toContain('plugin:window|primary_monitor'),
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(host.created).toEqual([]);
    expect(toasts()).toBeLessThanOrEqual(before);
    expect(screen.getByRole('button', { name: 'Écran salle' })).toBeInTheDocument();
  });
});
