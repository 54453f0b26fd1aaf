// Makes the score sheet and hands it to the web view's download. The PDF library comes
// with the document module, loaded here on the first sheet only.
import boldFontUrl from '../../assets/fonts/Arimo-Bold.ttf';
import regularFontUrl from '../../assets/fonts/Arimo-Regular.ttf';
import logoUrl from '../../assets/logo_noir.png';
import type { ScoreSheetInput } from './input';
import { scoreSheetFileName } from './layout';

/** How long the document's temporary address outlives the download's start. */
export const REVOKE_DELAY_MS = 1000;

export async function generateScoreSheet(values: ScoreSheetInput): Promise<void> {
  const { renderScoreSheet } = await import('./ScoreSheetDocument');
  // The rendering keeps the page busy: the progress notification is drawn first.
  await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
  const start = performance.now();
  // Absolute addresses: the library fetches them itself (the font only for a text that needs it).
  const at = (url: string) => new URL(url, document.baseURI).href;
  const blob = await renderScoreSheet(values, {
    logo: at(logoUrl),
    font: { regular: at(regularFontUrl), bold: at(boldFontUrl) },
  });
  performance.measure(RENDER_MEASURE, { start });
  download(blob, scoreSheetFileName(values.nom));
}

/** The rendering's time, as the page's performance timeline keeps it (read by the benchmark). */
export const RENDER_MEASURE = 'feuille de points : rendu';

function download(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  try {
    // Clicked without being put in the page: a link added to the document makes the web
    // view lay out and repaint the whole page before the download starts.
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.click();
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
  }
}
