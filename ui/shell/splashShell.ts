import { parseSvg } from '../kit/svgDrawing.ts';

// The entry document carries the splash page's first frame, so that the splash shows
// before the page code has loaded; the splash page then draws the same markup over it.
// The logo is written into the document when the pages are built.
const LOGO_PLACEHOLDER = '<!-- splash logo -->';

export function withSplashLogo(html: string, logoSvg: string): string {
  if (!html.includes(LOGO_PLACEHOLDER))
    throw new Error('the entry document has no splash logo placeholder');
  const { viewBox, inner } = parseSvg(logoSvg);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${viewBox}" fill="currentColor" aria-hidden="true"` +
    ` focusable="false" class="mx-3 w-64">${inner}</svg>`;
  return html.replace(LOGO_PLACEHOLDER, () => svg);
}
