// Being built: the participants panel of the edit page.
export interface ParticipantsPanelProps {
  concoursId: number;
  /** the tournament's mode_participation */
  modeParticipation: string;
  /** registrations locked (inscriptions_bloquees other than 0) */
  locked: boolean;
}

export function ParticipantsPanel(_props: ParticipantsPanelProps) {
  return null;
}
