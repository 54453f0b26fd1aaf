// The parts of the settings page: the theme selector and the two information panels.
import type { ReactNode } from 'react';
import { IconBug } from '@tabler/icons-react';
import { openUrl } from '../lib/bridge';
import { ABOUT, telHref } from '../lib/about';
import { THEMES, type ThemeName } from './theme';

function open(url: string) {
  openUrl(url).catch(() => {}); // a link that cannot open is not reported
}

export function ThemeSelector({
  theme,
  onChoose,
}: {
  theme: string;
  onChoose: (id: ThemeName) => void;
}) {
  // A stored value outside the list shows the first option.
  const shown = THEMES.some((t) => t.id === theme) ? theme : THEMES[0].id;
  return (
    <div className="flex flex-col gap-2 md:flex-row md:items-center md:gap-4">
      <label htmlFor="theme-select" className="text-lg font-semibold text-gray-800">
        Thème de l’application :
      </label>
      <select
        id="theme-select"
        value={shown}
        onChange={(e) => {
          if (e.target.value !== shown) onChoose(e.target.value as ThemeName);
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
  );
}

/** A heading above a light grey box that fills the grid row's height. */
function InfoPanel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col">
      <h2 className="mb-3 text-lg font-semibold text-text">{title}</h2>
      <div className="flex flex-1 flex-col gap-3 rounded-lg border border-gray-300 bg-gray-50 p-4 text-sm">
        {children}
      </div>
    </section>
  );
}

export function AboutPanel({ version }: { version: string }) {
  return (
    <InfoPanel title="À propos">
      <p>
        <strong>{ABOUT.productName}</strong> est un logiciel conçu pour simplifier l’organisation et
        la gestion des concours de belote. Il permet de créer et de gérer vos concours,
        d’enregistrer les scores, de suivre les classements et de mener les parties sans accroc,
        dans une interface claire et accessible.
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
    </InfoPanel>
  );
}

export function ContactPanel() {
  return (
    <InfoPanel title="Contact & support">
      <p>
        Une question, une suggestion ou un problème rencontré lors de l’utilisation du logiciel ?
        Notre équipe est à votre écoute.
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
        Le formulaire permet de soumettre une suggestion d’amélioration, un rapport de bug ou toute
        autre demande liée au logiciel. Les informations transmises sont utilisées uniquement pour
        traiter votre demande.
      </p>
    </InfoPanel>
  );
}
