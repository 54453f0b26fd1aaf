// The native open and save dialogs, through the host.
import { open, save } from '../lib/bridge';

export interface FileFilter {
  /** May be empty. */
  name: string;
  extension: string;
}

/** The chosen file, or null when the dialog is cancelled. */
export async function chooseFileToOpen(filter: FileFilter): Promise<string | null> {
  const chosen = await open({
    multiple: false,
    directory: false,
    filters: [{ name: filter.name, extensions: [filter.extension] }],
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen;
}

/** The chosen path, or null when the dialog is cancelled. */
export function choosePathToSave(filter: FileFilter, defaultName: string): Promise<string | null> {
  return save({
    defaultPath: defaultName,
    filters: [{ name: filter.name, extensions: [filter.extension] }],
  });
}
