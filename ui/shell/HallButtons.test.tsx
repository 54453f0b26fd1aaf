import { useState } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { act, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { host, monitor } from '../test/fakeTransport';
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
  host.handle('get_parties', ({ concoursId }) => (concoursId === 5 ? [partie(5, 1), partie(5, 2)] : [partie(6, 1)]));
});

const listening = (event: string) => host.listening.get(`${event}@`) ?? 0;

describe('hall view kept by the frame', () => {
  it('gives the reported view only for the tournament being worked on, and ignores malformed reports', async () => {
    const { result, rerender } = renderHook(({ id }) => useHallDisplay(id), { initialProps: { id: 5 as number | null } });
    await waitFor(() => expect(listening('salle:view')).toBe(1));
    expect(result.current.viewForRemote).toEqual({ type: 'welcome' });

    act(() => host.deliver('salle:view', { concoursId: 5, view: { type: 'partie', numero: 2 } }));
    expect(result.current.viewForRemote).toEqual({ type: 'partie', numero: 2 });
    for (const bad of [{ concoursId: 5, view: { type: 'partie' } }, { concoursId: 5 }, { view: { type: 'resultats' } }, null, 'resultats']) {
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
  openTournament = setId;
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
