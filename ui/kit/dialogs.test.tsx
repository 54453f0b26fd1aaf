import { describe, expect, it } from 'vitest';
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { renderInFrame } from '../test/render';
import { confirmDialog, DialogHost, DIALOG_COLORS, errorDialog } from './dialogs';
import { notifyPromise, withError } from './notify';

const deleteQuestion = {
  title: 'Supprimer ce concours ?',
  content: 'Cette action est irréversible.',
  icon: 'warning' as const,
  confirmLabel: 'Oui, supprimer',
  confirmColor: DIALOG_COLORS.destructive,
};

describe('confirmation dialog', () => {
  it.each([
    ['Oui, supprimer', true],
    ['Annuler', false],
  ])('answers %s with %s and closes', async (button, answer) => {
    renderInFrame(<DialogHost />);
    let asked!: Promise<boolean>;
    act(() => {
      asked = confirmDialog(deleteQuestion);
    });
    expect(await screen.findByText('Supprimer ce concours ?')).toBeVisible();
    expect(screen.getByText('Cette action est irréversible.')).toBeVisible();
    expect(screen.getByRole('button', { name: 'Oui, supprimer' })).toHaveStyle({
      backgroundColor: '#d33',
    });
    expect(screen.getByRole('button', { name: 'Annuler' })).toHaveStyle({
      backgroundColor: '#6b7280',
    });
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(await asked).toBe(answer);
    await waitFor(() => expect(screen.queryByText('Supprimer ce concours ?')).toBeNull());
  });

  it.each([
    ['a deletion', { ...deleteQuestion, focusCancel: true }, 'Annuler', false],
    [
      'any other question',
      {
        ...deleteQuestion,
        title: 'Verrouiller les inscriptions ?',
        confirmLabel: 'Oui, verrouiller',
      },
      'Oui, verrouiller',
      true,
    ],
  ])(
    '%s starts with the focus on "%s"; Enter answers it',
    async (_case, question, focused, answer) => {
      renderInFrame(<DialogHost />);
      let asked!: Promise<boolean>;
      act(() => {
        asked = confirmDialog(question);
      });
      await waitFor(() => expect(screen.getByRole('button', { name: focused })).toHaveFocus());
      await userEvent.keyboard('{Enter}');
      expect(await asked).toBe(answer);
    },
  );

  it('answers a second request made while one is open as cancelled, without a second dialog', async () => {
    renderInFrame(<DialogHost />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = confirmDialog(deleteQuestion);
      second = confirmDialog({ ...deleteQuestion, title: 'Autre question' });
    });
    expect(await second).toBe(false);
    expect(screen.queryByText('Autre question')).toBeNull();
    await userEvent.click(await screen.findByRole('button', { name: 'Oui, supprimer' }));
    expect(await first).toBe(true);
  });

  it('shows an error with one grey OK button and text from outside as text', async () => {
    renderInFrame(<DialogHost />);
    let shown!: Promise<void>;
    act(() => {
      shown = errorDialog({ title: 'Suppression impossible', text: '<b>FOREIGN KEY</b>' });
    });
    expect(await screen.findByText('<b>FOREIGN KEY</b>')).toBeVisible();
    expect(screen.getAllByRole('button')).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'OK' }));
    await shown;
  });
});

describe('notification around a promise', () => {
  it.each([
    ['success', () => Promise.resolve(1), 'Concours supprimé'],
    ['failure', () => Promise.reject('disque plein'), "Erreur lors de l'export : disque plein"],
  ])('shows the %s text in place of the progress text', async (_case, start, shown) => {
    renderInFrame(<Toaster />);
    const settled = notifyPromise(start(), {
      loading: 'Suppression...',
      success: 'Concours supprimé',
      error: withError("Erreur lors de l'export : "),
    }).catch(() => 'rejected');
    expect(await screen.findByText(shown)).toBeVisible();
    expect(await settled).toBe(_case === 'success' ? 1 : 'rejected');
  });
});
