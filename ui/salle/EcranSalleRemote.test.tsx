import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, host } from '../test/fakeTransport';
import { renderInFrame } from '../test/render';
import type { Partie, PartieEtat } from '../lib/records';
import { EcranSalleRemote } from './EcranSalleRemote';
import type { HallView } from './hallStore';

const partie = (numero: number, etat: PartieEtat): Partie => ({
  id: 100 + numero,
  concours_id: 8,
  numero,
  etat,
  created_at: null,
  updated_at: null,
});
const PARTIES = [partie(1, 'finished'), partie(2, 'active'), partie(3, 'pending')];

// The frame's side of the dialog: its flag and the view it hands on, changed by the test.
let setShown: (shown: { view: HallView; opened: boolean }) => void = () => {};
function Frame({
  initial,
  onClose,
}: {
  initial: { view: HallView; opened: boolean };
  onClose: () => void;
}) {
  const [shown, set] = useState(initial);
  useEffect(() => {
    setShown = set;
  }, []);
  return (
    <EcranSalleRemote opened={shown.opened} onClose={onClose} concoursId={8} view={shown.view} />
  );
}

function renderRemote(view: HallView, opened = true) {
  const onClose = vi.fn();
  renderInFrame(<Frame initial={{ view, opened }} onClose={onClose} />);
  return {
    onClose,
    rerender: (v: HallView, o = opened) => act(() => setShown({ view: v, opened: o })),
  };
}

// The rows of the list: label, then "*" when selected, "(off)" when disabled, "Affiché" when marked.
const rows = () =>
  screen.getAllByRole('radio').map((r) => {
    const row = r.closest('label')!;
    const label = row.querySelector('.truncate')!.textContent;
    return `${label}${(r as HTMLInputElement).checked ? '*' : ''}${(r as HTMLInputElement).disabled ? ' (off)' : ''}${
      within(row).queryByText('Affiché') ? ' Affiché' : ''
    }`;
  });
const navigations = () => host.emittedOf('salle:navigate');
const controls = () => host.emittedOf('salle:results:control');
const field = () => screen.getByLabelText<HTMLInputElement>('Position');
const announce = (index: number, total: number) =>
  act(async () => host.deliver('salle:results:index', { index, total }));

beforeEach(() => {
  host.reset();
  host.handle('get_parties', () => PARTIES);
});
afterEach(() => vi.restoreAllMocks());

describe('remote control pages', () => {
  it('opens on the page the hall shows, sends the page chosen, and follows the hall’s report', async () => {
    const user = userEvent.setup();
    const { rerender } = renderRemote({ type: 'partie', numero: 2 });
    expect(await screen.findByText('Gestion de l’écran de salle')).toBeInTheDocument();
    await screen.findAllByRole('radio');
    expect(host.invoked('get_parties')[0].args).toEqual({ concoursId: 8 });
    expect(rows()).toEqual([
      'Accueil',
      'Partie 1',
      'Partie 2* Affiché',
      'Partie 3 (off)',
      'Résultats (off)',
    ]);
    expect(screen.getAllByText('Non disponible pour le moment')).toHaveLength(2);
    expect(screen.getAllByText('Cliquer pour afficher')).toHaveLength(3);

    await user.click(screen.getByText('Accueil'));
    expect(rows()[0]).toBe('Accueil* Affiché');
    await act(async () => {});
    expect(navigations()).toEqual([{ view: 'welcome' }]);

    await user.click(screen.getByText('Partie 1'));
    await act(async () => {});
    expect(navigations().at(-1)).toEqual({ view: 'partie', numero: 1 });
    // The hall reports another view: the list follows it.
    rerender({ type: 'welcome' });
    expect(rows()[0]).toBe('Accueil* Affiché');
    expect(rows()[1]).toBe('Partie 1');
  });

  it('the option already marked is sent again when chosen, by pointer or keyboard', async () => {
    // The frame marks "Accueil" when the hall reported another tournament: choosing it
    // must bring the hall to this tournament's welcome page.
    const user = userEvent.setup();
    renderRemote({ type: 'welcome' });
    await screen.findAllByRole('radio');
    await user.click(screen.getByText('Accueil'));
    await act(async () => {});
    expect(navigations()).toEqual([{ view: 'welcome' }]);
    expect(rows()[0]).toBe('Accueil* Affiché');

    screen.getAllByRole('radio')[0].focus();
    await user.keyboard(' ');
    await act(async () => {});
    expect(navigations()).toEqual([{ view: 'welcome' }, { view: 'welcome' }]);
  });

  it('a page not yet available cannot be chosen', async () => {
    const user = userEvent.setup();
    renderRemote({ type: 'welcome' });
    await screen.findAllByRole('radio');
    await user.click(screen.getByText('Partie 3'));
    await user.click(screen.getByText('Résultats'));
    await act(async () => {});
    expect(navigations()).toEqual([]);
    expect(rows()[0]).toBe('Accueil* Affiché');
  });

  it('every round finished makes the results available', async () => {
    const user = userEvent.setup();
    host.handle('get_parties', () => [partie(1, 'finished'), partie(2, 'finished')]);
    renderRemote({ type: 'welcome' });
    await screen.findAllByRole('radio');
    await user.click(screen.getByText('Résultats'));
    await act(async () => {});
    expect(navigations()).toEqual([{ view: 'resultats' }]);
  });

  it('shows its loading text, and reads the rounds again at each opening', async () => {
    const first = deferred<Partie[]>();
    host.handle('get_parties', () => first.promise);
    const { rerender } = renderRemote({ type: 'welcome' });
    expect(await screen.findByText('Chargement des parties…')).toBeInTheDocument();
    await act(async () => first.resolve(PARTIES));
    expect(screen.queryByText('Chargement des parties…')).toBeNull();
    expect(rows()).toHaveLength(5);

    rerender({ type: 'welcome' }, false);
    host.handle('get_parties', () => [partie(1, 'active')]);
    rerender({ type: 'welcome' }, true);
    await screen.findByText('Gestion de l’écran de salle');
    await act(async () => {});
    expect(host.invoked('get_parties')).toHaveLength(2);
    expect(rows()).toEqual(['Accueil* Affiché', 'Partie 1', 'Résultats (off)']);
  });

  it('a failed read lists the welcome page and a disabled results page, and says so on the console', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.handle('get_parties', () => {
      throw 'Erreur base de données: locked';
    });
    renderRemote({ type: 'welcome' });
    await screen.findAllByRole('radio');
    expect(rows()).toEqual(['Accueil* Affiché', 'Résultats (off)']);
    expect(log).toHaveBeenCalledWith(
      'Erreur chargement parties (modal)',
      'Erreur base de données: locked',
    );
  });

  it('zooms the hall and closes with its button', async () => {
    const user = userEvent.setup();
    const { onClose } = renderRemote({ type: 'welcome' });
    await screen.findAllByRole('radio');
    await user.click(screen.getByRole('button', { name: 'Dézoomer' }));
    await user.click(screen.getByRole('button', { name: 'Zoomer' }));
    await act(async () => {});
    expect(host.emittedOf('salle:zoom')).toEqual([{ action: 'out' }, { action: 'in' }]);
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('remote control results block', () => {
  it('appears only on the results once the hall has announced a position', async () => {
    const { rerender } = renderRemote({ type: 'resultats' });
    await screen.findAllByRole('radio');
    expect(screen.queryByLabelText('Position')).toBeNull();
    await announce(0, 12);
    expect(field().value).toBe('1');
    expect(screen.getByText('/ 12')).toBeInTheDocument();
    expect(
      screen.getByText('Utilisez les flèches < et > du clavier pour naviguer.'),
    ).toBeInTheDocument();
    rerender({ type: 'welcome' });
    expect(screen.queryByLabelText('Position')).toBeNull();
  });

  it('the position field takes only a number from 1 to the total, and sends it on Enter or on leaving', async () => {
    const user = userEvent.setup();
    renderRemote({ type: 'resultats' });
    await screen.findAllByRole('radio');
    await announce(0, 12);

    fireEvent.change(field(), { target: { value: '20' } });
    expect(field().value).toBe('1');
    fireEvent.change(field(), { target: { value: '0' } });
    expect(field().value).toBe('1');
    await user.clear(field());
    expect(field().value).toBe('');
    fireEvent.blur(field());
    await user.type(field(), '5{Enter}');
    expect(field().value).toBe('5');
    await act(async () => {});
    expect(controls()).toEqual([{ action: 'goto', index: 4 }]);

    await announce(4, 12);
    expect(field().value).toBe('5');
    await announce(7, 12);
    expect(field().value).toBe('8');
    fireEvent.change(field(), { target: { value: '12' } });
    fireEvent.blur(field());
    await act(async () => {});
    expect(controls().at(-1)).toEqual({ action: 'goto', index: 11 });
  });

  it('the chevrons and, while the dialog is open on the results, the arrow keys step the hall', async () => {
    const user = userEvent.setup();
    const { rerender } = renderRemote({ type: 'resultats' });
    await screen.findAllByRole('radio');
    await announce(3, 5);
    await user.click(screen.getByRole('button', { name: 'Résultat précédent' }));
    await user.click(screen.getByRole('button', { name: 'Résultat suivant' }));
    const left = new KeyboardEvent('keydown', {
      key: 'ArrowLeft',
      cancelable: true,
      bubbles: true,
    });
    act(() => void field().dispatchEvent(left));
    expect(left.defaultPrevented).toBe(true);
    act(() => void fireEvent.keyDown(document.body, { key: 'ArrowRight' }));
    await act(async () => {});
    expect(controls()).toEqual([
      { action: 'prev' },
      { action: 'next' },
      { action: 'prev' },
      { action: 'next' },
    ]);

    // Not on the results, or the dialog closed: the keys send nothing.
    rerender({ type: 'partie', numero: 1 });
    fireEvent.keyDown(document.body, { key: 'ArrowRight' });
    rerender({ type: 'resultats' }, false);
    fireEvent.keyDown(document.body, { key: 'ArrowLeft' });
    await act(async () => {});
    expect(controls()).toHaveLength(4);
  });

  it('keeps the last position heard while closed, and ignores malformed announcements', async () => {
    const { rerender } = renderRemote({ type: 'resultats' }, false);
    await act(async () => {}); // the listener is in place
    await announce(2, 6);
    for (const bad of [{ index: -1, total: 6 }, { index: '4', total: 6 }, { index: 4 }, null]) {
      await act(async () => host.deliver('salle:results:index', bad));
    }
    rerender({ type: 'resultats' }, true);
    await screen.findAllByRole('radio');
    expect(field().value).toBe('3');
    expect(screen.getByText('/ 6')).toBeInTheDocument();
  });
});
