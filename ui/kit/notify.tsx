// Notifications of the main window's page area (bottom centre).
import type { ReactNode } from 'react';
import { toast, type ToasterProps } from 'sonner';
import { errorText } from '../lib/errors';

export interface NotifyTexts {
  loading: ReactNode;
  success: ReactNode;
  /** A fixed text, or one made from the error the promise was rejected with. */
  error: ReactNode | ((error: unknown) => ReactNode);
}

/**
 * Where a notification stands, for the few that must keep clear of what the page shows
 * at the bottom centre: `id` makes each one of the kind replace the one before.
 */
export interface NotifyPlace {
  id: string;
  position: ToasterProps['position'];
}

/**
 * Shows one notification for the life of a promise: the in-progress text, then the
 * success or failure text in its place. Settles as the promise does, so the caller
 * chains on it as usual.
 */
export function notifyPromise<T>(
  promise: Promise<T>,
  texts: NotifyTexts,
  place?: NotifyPlace,
): Promise<T> {
  const id = toast.loading(texts.loading, place);
  const options = { ...place, id };
  promise.then(
    () => toast.success(texts.success, options),
    (e) => toast.error(typeof texts.error === 'function' ? texts.error(e) : texts.error, options),
  );
  return promise;
}

/** The failure text "prefix" followed by the error received. */
export function withError(prefix: string): (error: unknown) => string {
  return (e) => prefix + errorText(e);
}

export function notifySuccess(text: ReactNode): void {
  toast.success(text);
}
