/** A shipped SVG file split into its view box and inner markup, to draw it inline
 *  (inline, its shapes take the page's text colour). */
export interface SvgDrawing {
  viewBox: string;
  inner: string;
}

export function parseSvg(source: string): SvgDrawing {
  const viewBox = /viewBox="([^"]+)"/.exec(source)?.[1] ?? '0 0 0 0';
  const inner = source
    .replace(/^[\s\S]*?<svg[^>]*>/, '')
    .replace(/<\/svg>\s*$/, '')
    .trim();
  return { viewBox, inner };
}
