import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';

vi.mock('../lib/bridge', () => import('../test/fakeBridge'));

import { fake } from '../test/fakeBridge';
import { useHallDisplay } from './HallButtons';

beforeEach(() => fake.reset());

describe('hall view kept by the frame', () => {
  it('gives the reported view only for the tournament being worked on', async () => {
    const { result, rerender } = renderHook(({ id }) => useHallDisplay(id), { initialProps: { id: 5 as number | null } });
    await waitFor(() => expect(fake.listeners.get('salle:view')?.size).toBe(1));
    expect(result.current.viewForRemote).toEqual({ type: 'welcome' });

    act(() => fake.deliver('salle:view', { concoursId: 5, view: { type: 'partie', numero: 2 } }));
    expect(result.current.viewForRemote).toEqual({ type: 'partie', numero: 2 });

    // Another tournament opened while the hall still shows the first one.
    rerender({ id: 6 });
    expect(result.current.viewForRemote).toEqual({ type: 'welcome' });
    act(() => fake.deliver('salle:view', { concoursId: 6, view: { type: 'resultats' } }));
    expect(result.current.viewForRemote).toEqual({ type: 'resultats' });
  });

  it('stops listening when the frame goes away', async () => {
    const { unmount } = renderHook(() => useHallDisplay(null));
    await waitFor(() => expect(fake.listeners.get('salle:closed')?.size).toBe(1));
    unmount();
    expect(fake.listeners.get('salle:closed')?.size).toBe(0);
    expect(fake.listeners.get('salle:view')?.size).toBe(0);
  });
});
