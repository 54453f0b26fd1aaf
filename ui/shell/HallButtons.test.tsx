import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { deferred, host, monitor } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import type { Partie } from '../lib/records';
import { HallButtons, useHallDisplay } from './HallButtons';

const partie = (concoursId: number, numero: number): Partie => ({
  id: concoursId * 10 + numero,
  concours_id: concoursId,
  numero,
  etat: 'active',
  created_at: null,
  updated_at: null,
});

beforeEach(() => {
  host.reset();
  host.monitors = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)];
  host.primary = host.monitors[0];
  host.handle('get_parties', ({ concoursId }) =>
    concoursId === 5 ? [partie(5, 1), partie(5, 2)] : [partie(6, 1)],
  );
});

const listening = (event: string) => host.listening.get(`${event}@`) ?? 0;

describe('hall view kept by the frame', () => {
  it('gives the reported view only for the tournament being worked on, and ignores malformed reports', async () => {
    const { result, rerender } = renderHook(({ id }) => useHallDisplay(id), {
      initialProps: { id: 5 },
    });
    await waitFor(() => expect(listening('salle:view')).toBe(1));
    expect(result.current.viewForRemote).toEqual({ type: 'welcome' });

    act(() => host.deliver('salle:view', { concoursId: 5, view: { type: 'partie', numero: 2 } }));
    expect(result.current.viewForRemote).toEqual({ type: 'partie', numero: 2 });
    for (const bad of [
      { concoursId: 5, view: { type: 'partie' } },
      { concoursId: 5 },
      { view: { type: 'resultats' } },
      null,
      'resultats',
    ]) {
      act(() => host.deliver('salle:view', bad));
    }
    expect(result.current.viewForRemote).toEqual({ type: 'partie', numero: 2 });

    // Another tournament opened while the hall still shows the first one.
    rerender({ id: 6 });
    expect(result.current.viewForRemote).toEqual({ type: 'welcome' });
    act(() => host.deliver('salle:view', { concoursId: 6, view: { type: 'resultats' } }));
    expect(result.current.viewForRemote).toEqual({ type: 'resultats' });
  });

  it('stops listening when the frame goes away', async () => {
    const { unmount } = renderHook(() => useHallDisplay(null));
    await waitFor(() => expect(listening('salle:closed')).toBe(1));
    expect(listening('salle:view')).toBe(1);
    unmount();
    expect(listening('salle:closed')).toBe(0);
    expect(listening('salle:view')).toBe(0);
  });
});

let openTournament: (id: number) => void = () => {};
function Header() {
  const [id, setId] = useState(5);
  useEffect(() => {
    openTournament = setId;
  }, []);
  const hall = useHallDisplay(id);
  return (
    <>
      <Toaster />
      <HallButtons hall={hall} concoursId={id} />
    </>
  );
}

describe('hall buttons', () => {
  it('open the hall, offer the remote while it is open, and go back when the hall closes itself', async () => {
    const user = userEvent.setup();
    renderInFrame(<Header />);
    expect(screen.queryByRole('button', { name: 'Gestion écran salle' })).toBeNull();

    await user.click(await screen.findByRole('button', { name: 'Écran salle' }));
    expect(await screen.findByRole('button', { name: 'Fermer l’écran salle' })).toBeInTheDocument();
    expect(host.created.map((c) => c.options.url)).toEqual(['/?concoursId=5']);
    expect(await screen.findByText('Écran salle ouvert')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Gestion écran salle' }));
    expect(await screen.findByText('Gestion de l’écran de salle')).toBeInTheDocument();
    expect(await screen.findByText('Partie 2')).toBeInTheDocument();
    expect(host.invoked('get_parties').at(-1)?.args).toEqual({ concoursId: 5 });
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    await waitFor(() => expect(screen.queryByText('Gestion de l’écran de salle')).toBeNull());

    host.windows.delete('ecran-salle');
    act(() => host.deliver('salle:closed'));
    expect(screen.getByRole('button', { name: 'Écran salle' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Gestion écran salle' })).toBeNull();
  });

  it('another tournament opened while the hall shows the first: open state kept, the remote starts on the welcome page', async () => {
    const user = userEvent.setup();
    host.windows.add('ecran-salle');
    renderInFrame(<Header />);
    expect(await screen.findByRole('button', { name: 'Fermer l’écran salle' })).toBeInTheDocument();
    await waitFor(() => expect(listening('salle:view')).toBe(1));
    act(() => host.deliver('salle:view', { concoursId: 5, view: { type: 'partie', numero: 1 } }));

    act(() => openTournament(6));
    await user.click(await screen.findByRole('button', { name: 'Gestion écran salle' }));
    await screen.findByText('Partie 1');
    expect(host.invoked('get_parties').at(-1)?.args).toEqual({ concoursId: 6 });
    const accueil = screen.getByText('Accueil').closest('label')!;
    expect(accueil.querySelector('input')).toBeChecked();
    expect(accueil).toHaveTextContent('Affiché');
    expect(screen.getByRole('button', { name: 'Fermer l’écran salle' })).toBeInTheDocument();
  });
});

describe('hall toggle while the hall window is being made', () => {
  afterEach(() => vi.restoreAllMocks());

  const toggleText = () =>
    screen.getByRole('button', { name: /^(Écran salle|Fermer l’écran salle)$/ }).textContent;
  /** Presses the toggle and reads the header in the same task, before anything is answered. */
  const press = () => {
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: /^(Écran salle|Fermer l’écran salle)$/ }));
    });
    return toggleText();
  };
  const hallOps = () => host.windowOps.filter((o) => o.label === 'ecran-salle').map((o) => o.op);
  /** Until every press has been carried out (the window list then agrees with the header). */
  const settled = (open: boolean) =>
    waitFor(() => {
      expect(host.windows.has('ecran-salle')).toBe(open);
      expect(toggleText()).toBe(open ? 'Fermer l’écran salle' : 'Écran salle');
    });

  it.each([
    ['a second press once the window is made', true],
    ['a second press before the first is carried out', false],
  ])('%s closes it, and the opening never turns the header back', async (_name, waitForWindow) => {
    // The window is shown only once its page has drawn: held here.
    const shown = deferred<null>();
    host.handle('plugin:window|show', () => shown.promise);
    const errors = vi.spyOn(console, 'error');
    renderInFrame(<Header />);
    await screen.findByRole('button', { name: 'Écran salle' });

    expect(press()).toBe('Fermer l’écran salle');
    if (waitForWindow) {
      await waitFor(() => expect(host.windows.has('ecran-salle')).toBe(true));
      expect(await screen.findByText('Écran salle ouvert')).toBeInTheDocument();
      expect(toggleText()).toBe('Fermer l’écran salle');
    }
    expect(press()).toBe('Écran salle');
    await waitFor(() => expect(hallOps()).toContain('destroy'));
    await settled(false);

    // The page of the destroyed window answers at last: nothing more is done to it (its
    // focus waited for that answer).
    await act(async () => shown.resolve(null));
    expect(hallOps()).toEqual(['set_position', 'set_size', 'set_fullscreen', 'destroy']);
    expect(toggleText()).toBe('Écran salle');
    expect(host.created).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();

    // A third press opens a new one, placed in full.
    expect(press()).toBe('Fermer l’écran salle');
    await settled(true);
    await waitFor(() =>
      expect(hallOps().slice(4)).toEqual([
        'set_position',
        'set_size',
        'set_fullscreen',
        'set_focus',
      ]),
    );
    expect(host.created).toHaveLength(2);
  });

  it.each([
    ['the window cannot be created', () => (host.createError = 'refusé')],
    ['there is no monitor', () => (host.monitors = [])],
  ])('the header goes back when %s, with no toast', async (_name, arrange) => {
    arrange();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderInFrame(<Header />);
    await screen.findByRole('button', { name: 'Écran salle' });
    expect(press()).toBe('Fermer l’écran salle');
    await settled(false);
    expect(screen.queryByText('Écran salle ouvert')).toBeNull();
  });
});
