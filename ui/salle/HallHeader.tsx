/**
 * The tournament's name over a pill naming what is shown, below the room of the title bar
 * (2.5rem), which lies over the top of the view. The name's line box holds the accents of
 * its capitals (see ResultsView).
 */
export function HallHeader({ nom, pill }: { nom: string; pill: string }) {
  return (
    <div className="flex shrink-0 flex-col items-center gap-2 pt-14 text-center">
      <h1 className="text-3xl font-bold leading-normal tracking-wider">{nom}</h1>
      <span className="rounded-full bg-primary px-4 py-1 text-sm font-semibold text-white">
        {pill}
      </span>
    </div>
  );
}
