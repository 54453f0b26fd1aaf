// The modal dialogs of the main window: a confirmation (two buttons) and an error
// message (one button). One dialog at a time: a request made while one is open is
// answered at once as cancelled, so a double click never stacks two dialogs.
import type { ReactNode } from 'react';
import { Modal } from '@mantine/core';
import { IconExclamationMark, IconQuestionMark, IconX } from '@tabler/icons-react';
import { create } from 'zustand';

export type DialogIcon = 'warning' | 'question' | 'error';

/** Button colours of the dialogs. */
export const DIALOG_COLORS = {
  destructive: '#d33',
  cancel: '#6b7280',
  positive: '#2e7d32',
  primary: 'var(--color-primary)',
} as const;

export interface ConfirmOptions {
  title: string;
  /** Plain text, or fixed markup written in the code (never text from outside). */
  content: ReactNode;
  icon: DialogIcon;
  confirmLabel: string;
  confirmColor: string;
  cancelLabel?: string;
  /** The focus starts on the cancel button: a deletion, which a double Enter must not confirm. */
  focusCancel?: boolean;
}

export interface ErrorOptions {
  title: string;
  text: string;
  okLabel?: string;
}

interface OpenDialog {
  title: string;
  content: ReactNode;
  icon: DialogIcon;
  confirm: { label: string; color: string };
  cancel: { label: string; color: string } | null;
  focusCancel: boolean;
  settle: (confirmed: boolean) => void;
}

interface DialogStore {
  current: OpenDialog | null;
}

export const useDialogStore = create<DialogStore>(() => ({ current: null }));

function show(d: Omit<OpenDialog, 'settle'>): Promise<boolean> {
  if (useDialogStore.getState().current) return Promise.resolve(false);
  return new Promise<boolean>((resolve) => {
    const settle = (confirmed: boolean) => {
      if (useDialogStore.getState().current?.settle !== settle) return;
      useDialogStore.setState({ current: null });
      resolve(confirmed);
    };
    useDialogStore.setState({ current: { ...d, settle } });
  });
}

/** True when the user confirms; false when he cancels or dismisses the dialog. */
export function confirmDialog(o: ConfirmOptions): Promise<boolean> {
  return show({
    title: o.title,
    content: o.content,
    icon: o.icon,
    confirm: { label: o.confirmLabel, color: o.confirmColor },
    cancel: { label: o.cancelLabel ?? 'Annuler', color: DIALOG_COLORS.cancel },
    focusCancel: o.focusCancel ?? false,
  });
}

/** The confirmation of a deletion, which cannot be undone. */
export function confirmDeletion(title: string): Promise<boolean> {
  return confirmDialog({
    title,
    content: 'Cette action est irréversible.',
    icon: 'warning',
    confirmLabel: 'Oui, supprimer',
    confirmColor: DIALOG_COLORS.destructive,
    focusCancel: true,
  });
}

/** Resolves once the message is closed. */
export async function errorDialog(o: ErrorOptions): Promise<void> {
  await show({
    title: o.title,
    content: o.text,
    icon: 'error',
    confirm: { label: o.okLabel ?? 'OK', color: DIALOG_COLORS.cancel },
    cancel: null,
    focusCancel: false,
  });
}

const ICONS: Record<DialogIcon, { node: ReactNode; ring: string; label: string }> = {
  warning: {
    node: <IconExclamationMark size={40} stroke={2.5} />,
    ring: 'border-amber-400 text-amber-500',
    label: 'Attention',
  },
  question: {
    node: <IconQuestionMark size={40} stroke={2.5} />,
    ring: 'border-sky-300 text-sky-500',
    label: 'Question',
  },
  error: {
    node: <IconX size={40} stroke={2.5} />,
    ring: 'border-red-400 text-red-500',
    label: 'Erreur',
  },
};

/** Draws the open dialog; mounted once in the main window's frame. */
export function DialogHost() {
  const d = useDialogStore((s) => s.current);
  const icon = d ? ICONS[d.icon] : null;
  return (
    <Modal
      opened={d !== null}
      onClose={() => d?.settle(false)}
      withCloseButton={false}
      centered
      size="md"
      radius="md"
      zIndex={300}
      transitionProps={{ duration: 0 }}
    >
      {d && icon && (
        <div
          className="flex flex-col items-center gap-4 px-2 py-4 text-center"
          data-dialog-icon={d.icon}
        >
          <div
            role="img"
            aria-label={icon.label}
            className={`flex h-20 w-20 items-center justify-center rounded-full border-4 ${icon.ring}`}
          >
            {icon.node}
          </div>
          <h2 className="text-2xl font-semibold text-gray-700">{d.title}</h2>
          <div className="text-base text-gray-600">{d.content}</div>
          <div className="mt-2 flex flex-wrap justify-center gap-3">
            <button
              type="button"
              data-autofocus={d.focusCancel ? undefined : true}
              onClick={() => d.settle(true)}
              style={{ backgroundColor: d.confirm.color }}
              className="cursor-pointer rounded-md px-5 py-2 font-medium text-white shadow-sm hover:brightness-95"
            >
              {d.confirm.label}
            </button>
            {d.cancel && (
              <button
                type="button"
                data-autofocus={d.focusCancel ? true : undefined}
                onClick={() => d.settle(false)}
                style={{ backgroundColor: d.cancel.color }}
                className="cursor-pointer rounded-md px-5 py-2 font-medium text-white shadow-sm hover:brightness-95"
              >
                {d.cancel.label}
              </button>
            )}
          </div>
        </div>
      )}
    </Modal>
  );
}
