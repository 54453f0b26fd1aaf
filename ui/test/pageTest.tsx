// Page-test pieces shared by the tournament page tests: the frame's dialog host and
// toaster around the page, a probe of the page state, and stored records.
import type { ReactNode } from 'react';
import { expect } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { host } from './fakeTransport';
import { renderInFrame } from './render';
import type { Concours, Participant } from '../lib/records';
import { DialogHost, useDialogStore } from '../kit/dialogs';
import { usePage } from '../navigation/PageContext';
import { usePageTitle } from '../navigation/PageTitleContext';

function PageProbe() {
  const { page, editingConcoursId } = usePage();
  const { title, concoursTitle } = usePageTitle();
  return (
    <output
      data-testid="probe"
      data-page={page}
      data-editing={String(editingConcoursId)}
      data-title={title}
      data-concours-title={concoursTitle}
    />
  );
}

/** Renders a page with the main window's dialogs and notifications. */
export function renderPage(ui: ReactNode) {
  useDialogStore.setState({ current: null });
  return renderInFrame(
    <>
      <PageProbe />
      {ui}
      <DialogHost />
      <Toaster />
    </>,
  );
}

export const probe = () => document.querySelector('[data-testid="probe"]') as HTMLElement;

export function concours(over: Partial<Concours> = {}): Concours {
  return {
    id: 1,
    nom: 'Concours du printemps',
    lieu: 'Salle des fêtes',
    date: '2025-06-14',
    nb_parties: 4,
    min_points_equipe: 500,
    donnes_par_partie: 12,
    points_par_tour: 162,
    total_points_table: 1944,
    mode_participation: 'equipes',
    mode_tirage: 'classement',
    reglement: null,
    inscriptions_bloquees: 0,
    created_at: '2025-06-01 10:00:00',
    updated_at: '2025-06-01 10:00:00',
    ...over,
  };
}

export function team(numero: number, joueur1 = `A${numero}`, joueur2 = `B${numero}`): Participant {
  return { id: 100 + numero, numero, nom: null, joueur1, joueur2, lot: null, concours_id: 1 };
}

export function player(numero: number, nom = `P${numero}`): Participant {
  return { id: 100 + numero, numero, nom, joueur1: null, joueur2: null, lot: null, concours_id: 1 };
}

/** Answers get_participants from a list the test can change. */
export function participantsFrom(list: Participant[]) {
  host.handle('get_participants', () => list);
  return list;
}

/** Waits until a text is in the page and drawn (dialogs and toasts appear in steps). */
export function shown(text: string | RegExp) {
  return waitFor(() => {
    const el = screen.getByText(text);
    expect(el).toBeVisible();
    return el;
  });
}
