import { useEffect, useState } from 'react';
import { IconBug } from '@tabler/icons-react';
import { getVersion, openUrl } from '../lib/bridge';
import { getSetting, setSetting } from '../lib/api/settings';
import { ABOUT, telHref } from '../lib/about';
import { applyTheme, THEME_STORAGE_KEY, THEMES, type ThemeName } from './theme';

function open(url: string) {
  openUrl(url).catch(() => {}); // a link that cannot open is not reported
}

export function SettingsPage() {
  const [loading, setLoading] = useState(true);
  const [theme, setTheme] = useState<string>('default');
  const [version, setVersion] = useState('');

  useEffect(() => {
    let current = true;
    getVersion().then(
      (v) => current && setVersion(v),
      () => {},
    );
    getSetting('theme', 'default')
      .then(
        (v) => current && setTheme(typeof v === 'string' ? v : 'default'),
        () => current && setTheme('default'),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, []);

  const choose = (id: ThemeName) => {
    try {
      localStorage.setItem(THEME_STORAGE_KEY, id);
    } catch {
      // Storage unavailable: the stored setting still keeps the choice.
    }
    setTheme(id);
    applyTheme(id);
    // No notification for a theme change, whatever the answer.
    setSetting('theme', id, 'enum').catch(() => {});
  };

  if (loading) return <p className="py-6 text-text">Chargement...</p>;

  // A stored value outside the list shows the first option.
  const shown = THEMES.some((t) => t.id === theme) ? theme : THEMES[0].id;

  return (
    <div className="flex flex-col gap-6 py-6">
      <div className="flex flex-col gap-2 md:flex-row md:items-center md:gap-4">
        <label htmlFor="theme-select" className="text-lg font-semibold text-gray-800">
          Thème de l’application :
        </label>
        <select
          id="theme-select"
          value={shown}
          onChange={(e) => {
            if (e.target.value !== shown) choose(e.target.value as ThemeName);
          }}
          className="theme-select w-[6.25rem] cursor-pointer appearance-none rounded-lg py-1.5 pl-2 pr-5 text-[13px]"
        >
          {THEMES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
      </div>

      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        <section className="flex flex-col">
          <h2 className="mb-3 text-lg font-semibold text-text">À propos</h2>
          <div className="flex flex-1 flex-col gap-3 rounded-lg border border-gray-300 bg-gray-50 p-4 text-sm">
            <p>
              <strong>{ABOUT.productName}</strong> est un logiciel conçu pour simplifier
              l’organisation et la gestion des concours de belote. Il permet de créer et de gérer
              vos concours, d’enregistrer les scores, de suivre les classements et de mener les
              parties sans accroc, dans une interface claire et accessible.
            </p>
            <p>
              Il est développé et maintenu par {ABOUT.publisher}, et évolue au fil des besoins des
              organisateurs.
            </p>
            <hr className="border-gray-300" />
            <div className="flex flex-col gap-1 text-xs text-gray-500">
              <p>
                <span className="font-medium">Version :</span> {version}
              </p>
              <p>
                <span className="font-medium">Éditeur :</span> {ABOUT.publisher}
              </p>
              <p>
                <span className="font-medium">Site web :</span>{' '}
                <button
                  type="button"
                  onClick={() => open(ABOUT.website)}
                  className="cursor-pointer text-primary hover:underline"
                >
                  {ABOUT.website.replace(/^https?:\/\//, '')}
                </button>
              </p>
            </div>
          </div>
        </section>

        <section className="flex flex-col">
          <h2 className="mb-3 text-lg font-semibold text-text">Contact &amp; support</h2>
          <div className="flex flex-1 flex-col gap-3 rounded-lg border border-gray-300 bg-gray-50 p-4 text-sm">
            <p>
              Une question, une suggestion ou un problème rencontré lors de l’utilisation du
              logiciel ? Notre équipe est à votre écoute.
            </p>
            <p>
              Email :{' '}
              <a
                href={`mailto:${ABOUT.supportEmail}`}
                onClick={(e) => {
                  e.preventDefault();
                  open(`mailto:${ABOUT.supportEmail}`);
                }}
                className="text-primary hover:underline"
              >
                {ABOUT.supportEmail}
              </a>
            </p>
            <p>
              Téléphone :{' '}
              <a
                href={telHref(ABOUT.supportPhone)}
                onClick={(e) => {
                  e.preventDefault();
                  open(telHref(ABOUT.supportPhone));
                }}
                className="text-primary hover:underline"
              >
                {ABOUT.supportPhone}
              </a>
            </p>
            <div>
              <button
                type="button"
                onClick={() => open(ABOUT.supportFormUrl)}
                className="inline-flex cursor-pointer items-center gap-2 rounded-lg bg-primary px-4 py-2 text-sm font-medium text-white transition-colors hover:bg-secondary"
              >
                <IconBug size={18} aria-hidden />
                Signaler un bug ou proposer une amélioration
              </button>
            </div>
            <p className="text-xs text-gray-500">
              Le formulaire permet de soumettre une suggestion d’amélioration, un rapport de bug ou
              toute autre demande liée au logiciel. Les informations transmises sont utilisées
              uniquement pour traiter votre demande.
            </p>
          </div>
        </section>
      </div>
    </div>
  );
}
