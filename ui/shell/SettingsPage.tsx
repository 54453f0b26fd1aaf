import { AboutPanel, ContactPanel, ThemeSelector } from './SettingsPanels';
import { useAppVersion } from './useAppVersion';
import { useThemeSetting } from './useThemeSetting';

export function SettingsPage() {
  const version = useAppVersion();
  const { loading, theme, choose } = useThemeSetting();

  if (loading) return <p className="py-6 text-text">Chargement...</p>;

  return (
    <div className="flex flex-col gap-6 py-6">
      <ThemeSelector theme={theme} onChoose={choose} />

      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        <AboutPanel version={version} />
        <ContactPanel />
      </div>
    </div>
  );
}
