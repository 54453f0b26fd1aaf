import type { SVGProps } from 'react';
import fullLogoSvg from '../public/concours-de-belote.svg?raw';
import compactLogoSvg from '../public/belote.svg?raw';
import { parseSvg, type SvgDrawing } from './svgDrawing';

// The drawings live in the two shipped files; the components reuse their markup so the
// logo in the pages and the files served at /belote.svg and /concours-de-belote.svg
// never drift apart.
const FULL = parseSvg(fullLogoSvg);
const COMPACT = parseSvg(compactLogoSvg);

type LogoProps = Omit<SVGProps<SVGSVGElement>, 'viewBox' | 'dangerouslySetInnerHTML' | 'children'>;

function Logo({ drawing, ...props }: LogoProps & { drawing: SvgDrawing }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox={drawing.viewBox}
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
      {...props}
      dangerouslySetInnerHTML={{ __html: drawing.inner }}
    />
  );
}

/** The wordmark. */
export function FullLogo(props: LogoProps) {
  return <Logo drawing={FULL} {...props} />;
}

/** The mark, also the pages' icon. */
export function CompactLogo(props: LogoProps) {
  return <Logo drawing={COMPACT} {...props} />;
}
