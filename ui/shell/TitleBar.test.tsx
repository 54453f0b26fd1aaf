import { beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

import { host, monitor, windowOpsOf } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import { TitleBar } from './TitleBar';
import { isEntryActive } from './SideBar';

beforeEach(() => host.reset());

describe('hall title bar', () => {
  it('lists the monitors, marks the primary and moves the hall to the chosen one', async () => {
    const user = userEvent.setup();
    host.label = 'ecran-salle';
    host.windows = new Set(['main', 'ecran-salle']);
    host.monitors = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)];
    host.primary = monitor(0, 0, 1920, 1080);
    const after = vi.fn();
    renderInFrame(<TitleBar variant="salle" screenDropdownOpen onAfterScreenChange={after} />);

    expect(screen.queryByRole('button', { name: 'Agrandir' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Replier le menu' })).toBeNull();
    await user.click(screen.getByRole('button', { name: /Écran de projection/ }));
    const items = await screen.findAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual([
      'Écran 1Principal1920 × 1080',
      'Écran 21280 × 1024',
    ]);

    await user.click(items[1]);
    await waitFor(() => expect(after).toHaveBeenCalledTimes(1));
    expect(windowOpsOf('ecran-salle')).toEqual([
      'set_fullscreen',
      'set_position',
      'set_size',
      'show',
      'set_fullscreen',
      'set_focus',
    ]);
    expect(host.windowOps.find((o) => o.op === 'set_position')?.value).toEqual({ x: 1920, y: 0 });
    await waitFor(() => expect(screen.queryByRole('menuitem')).toBeNull());
  });

  it('the picker is absent while the bars are hidden, and the drag area does nothing', async () => {
    const user = userEvent.setup();
    host.label = 'ecran-salle';
    host.windows = new Set(['ecran-salle']);
    renderInFrame(<TitleBar variant="salle" screenDropdownOpen={false} />);
    expect(screen.queryByRole('button', { name: /Écran de projection/ })).toBeNull();
    await user.pointer({ keys: '[MouseLeft]', target: screen.getByTestId('titlebar-drag') });
    expect(host.windowOps).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.getByRole('button', { name: 'Réduire' })).toBeInTheDocument();
    expect(windowOpsOf('ecran-salle')).toEqual(['close']);
  });
});

describe('side bar entries', () => {
  it.each([
    ['dashboard', 'dashboard', true],
    ['concours', 'concours', true],
    ['concours', 'concours-new', true],
    ['concours', 'concours-edit', true],
    ['concours', 'concours-partie', true],
    ['concours', 'settings', false],
    ['settings', 'settings', true],
    ['dashboard', 'concours', false],
  ] as const)('%s is active on %s: %s', (entry, page, active) => {
    expect(isEntryActive(entry, page)).toBe(active);
  });
});
