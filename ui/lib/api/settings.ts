import { invoke } from '../bridge';

/** The stored value, created with `fallback` when absent. */
export function getSetting(code: string, fallback: string): Promise<string> {
  return invoke<string>('get_setting_command', { code, default: fallback });
}

export function setSetting(code: string, value: string, settingType?: string): Promise<void> {
  return invoke<void>(
    'set_setting_command',
    settingType === undefined ? { code, value } : { code, value, settingType },
  );
}
