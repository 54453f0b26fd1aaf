import { useLayoutEffect, useRef } from 'react';
import type { Concours } from '../lib/records';
import fond from '../assets/fond-ecran-salle.jpg';

// Fetched and decoded with the window's code, while the tournament is still being read,
// not once the view is drawn; the view shows this very element, so that it is neither
// asked for nor decoded a second time.
const photograph = new Image();
photograph.src = fond;
photograph.alt = '';
photograph.setAttribute('aria-hidden', 'true');
photograph.className = 'pointer-events-none absolute inset-0 h-full w-full object-cover';
photograph.decode?.().catch(() => {}); // the view's own image reports nothing either

function Photograph() {
  const holder = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = holder.current!;
    box.appendChild(photograph);
    return () => photograph.remove();
  }, []);
  return <div ref={holder} className="contents" />;
}

const longDate = new Intl.DateTimeFormat('fr-FR', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

/** "samedi 12 avril 2025" for "2025-04-12"; any other text is shown as it is. */
export function frenchLongDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  // A local date: reading the text as UTC could show the day before.
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getDate() === Number(m[3]) ? longDate.format(d) : date;
}

export function WelcomeView({ concours }: { concours: Concours }) {
  const lieu = concours.lieu?.trim() ? concours.lieu : null;
  const date = concours.date.trim() ? frenchLongDate(concours.date) : null;
  return (
    // The photograph runs under the title bar too; the card is centred in the room below it.
    <div className="relative flex h-full w-full items-center justify-center overflow-hidden pt-10 text-text">
      <Photograph />
      {/* Line boxes that hold the accents of capitals (see ResultsView); "BIENVENUE" has none. */}
      <div className="relative flex max-w-[90%] flex-col items-center gap-8 rounded-2xl border-2 border-primary bg-white px-16 py-12 text-center shadow-md">
        <p className="text-5xl uppercase leading-tight">Bienvenue</p>
        <h1 className="text-7xl font-extrabold tracking-widest break-words leading-normal">
          {concours.nom}
        </h1>
        {(lieu || date) && (
          <div className="text-4xl font-medium leading-normal">
            {lieu && <p>{lieu}</p>}
            {date && <p>{date}</p>}
          </div>
        )}
      </div>
    </div>
  );
}
