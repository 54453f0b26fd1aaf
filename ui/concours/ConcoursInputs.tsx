import type { KeyboardEvent, ReactNode } from 'react';
import { IconChartBar, IconRefresh, IconUser, IconUsersGroup } from '@tabler/icons-react';
import type { ModeParticipation, ModeTirage } from '../lib/records';
import { DateField } from '../kit/DateField';
import { FloatingInput } from '../kit/FloatingInput';
import { OptionCardGroup } from '../kit/OptionCardGroup';
import { FormSection } from './FormSection';
import {
  MAX_NB_PARTIES,
  PARTICIPATION_OPTIONS,
  REGLEMENT_MAX,
  TIRAGE_OPTIONS,
  type ConcoursFormValues,
} from './rules';
import type { ConcoursFormSetters } from './useConcoursFormValues';

const ICON = { size: 28, stroke: 1.6 };
const PARTICIPATION_ICONS: Record<ModeParticipation, ReactNode> = {
  equipes: <IconUsersGroup {...ICON} />,
  individuel: <IconUser {...ICON} />,
};
const TIRAGE_ICONS: Record<ModeTirage, ReactNode> = {
  classement: <IconChartBar {...ICON} />,
  aleatoire: <IconRefresh {...ICON} />,
};
const withIcons = <T extends string>(
  options: ReadonlyArray<{ id: T; label: string; description: string }>,
  icons: Record<T, ReactNode>,
) => options.map((o) => ({ ...o, icon: icons[o.id] }));

interface ConcoursInputsProps extends ConcoursFormSetters {
  values: ConcoursFormValues;
  /** Enter in an input asks for the creation. */
  enterAsks: (e: KeyboardEvent<HTMLInputElement>) => void;
}

/** The sections of a tournament being created: its inputs and choice cards. */
export function ConcoursInputs({ values, set, text, num, enterAsks }: ConcoursInputsProps) {
  return (
    <>
      <FormSection title="Informations générales">
        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <FloatingInput
            label="Nom du concours *"
            name="nom"
            required
            value={values.nom}
            onChange={text('nom')}
            onKeyDown={enterAsks}
          />
          <FloatingInput
            label="Lieu"
            name="lieu"
            value={values.lieu}
            onChange={text('lieu')}
            onKeyDown={enterAsks}
          />
          <DateField
            label="Date *"
            name="date"
            required
            value={values.date}
            onChange={(day) => set('date', day)}
            onKeyDown={enterAsks}
          />
        </div>
      </FormSection>

      <FormSection title="Règles du jeu">
        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <FloatingInput
            label="Nombre de parties *"
            name="nb_parties"
            type="number"
            required
            min={1}
            max={MAX_NB_PARTIES}
            value={values.nb_parties}
            onChange={num('nb_parties')}
            onKeyDown={enterAsks}
          />
          <FloatingInput
            label="Donnes par partie *"
            name="donnes_par_partie"
            type="number"
            required
            min={1}
            value={values.donnes_par_partie}
            onChange={num('donnes_par_partie')}
            onKeyDown={enterAsks}
          />
          <FloatingInput
            label="Points minimum équipe *"
            name="min_points_equipe"
            type="number"
            required
            min={0}
            value={values.min_points_equipe}
            onChange={num('min_points_equipe')}
            onKeyDown={enterAsks}
          />
        </div>
      </FormSection>

      <FormSection title="Mode de participation">
        <OptionCardGroup
          options={withIcons(PARTICIPATION_OPTIONS, PARTICIPATION_ICONS)}
          value={values.mode_participation}
          onChange={(id) => set('mode_participation', id)}
        />
      </FormSection>

      <FormSection title="Tirage">
        <OptionCardGroup
          options={withIcons(TIRAGE_OPTIONS, TIRAGE_ICONS)}
          value={values.mode_tirage}
          onChange={(id) => set('mode_tirage', id)}
        />
      </FormSection>

      <FormSection title="Règlement (optionnel)">
        <div>
          <textarea
            name="reglement"
            rows={6}
            maxLength={REGLEMENT_MAX}
            value={values.reglement}
            placeholder="Ajoutez ici des précisions qui seront intégrées au règlement du concours."
            onChange={(e) => set('reglement', e.target.value)}
            // No line break can be typed in the rules.
            onKeyDown={(e) => e.key === 'Enter' && e.preventDefault()}
            className="block w-full resize-none rounded-lg border border-gray-300 bg-white p-2.5 text-sm text-text focus:border-primary focus:outline-none"
          />
          <p className="mt-1 text-right text-xs text-gray-500">
            {values.reglement.length} / {REGLEMENT_MAX} caractères
          </p>
        </div>
      </FormSection>
    </>
  );
}
