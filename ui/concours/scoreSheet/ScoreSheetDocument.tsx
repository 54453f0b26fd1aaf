// The score sheet as a PDF document. This module pulls in the PDF library: the pages load it
// only when a sheet is asked for.
import {
  Canvas,
  Document,
  Font,
  Image,
  Page,
  pdf,
  StyleSheet,
  Text,
  View,
} from '@react-pdf/renderer';
import type { ComponentProps } from 'react';
import { ABOUT } from '../../lib/about';
import type { ScoreSheetInput } from './input';
import {
  BLOCK_GAP_MM,
  breakLongWords,
  complementDrawing,
  dealLine,
  type Drawing,
  fitFontSize,
  HEADER_TEXT_WIDTH,
  LOGO_GAP_MM,
  LOGO_MAX_WIDTH_MM,
  mm,
  namesDrawing,
  PAGE_MARGIN_MM,
  scoresDrawing,
  standardFontText,
  TEXT_SIZE,
  TITLE_GAP,
} from './layout';

const REGULAR = 'Helvetica';
const BOLD = 'Helvetica-Bold';
const FOOTER_SIZE = 8;
const FOOTER_LINE = 10;
/** An empty name or place still takes its line. */
const EMPTY_LINE = '\u00a0';

const s = StyleSheet.create({
  page: {
    fontFamily: REGULAR,
    fontSize: TEXT_SIZE,
    color: 'black',
    backgroundColor: 'white',
    paddingTop: mm(PAGE_MARGIN_MM),
    paddingHorizontal: mm(PAGE_MARGIN_MM),
    // The footer stands on the bottom margin; the content, with the space below its last
    // block, stops above it.
    paddingBottom: mm(PAGE_MARGIN_MM) + FOOTER_LINE,
  },
  block: { marginBottom: mm(BLOCK_GAP_MM) },
  headerRow: { flexDirection: 'row', alignItems: 'center' },
  logo: {
    maxWidth: mm(LOGO_MAX_WIDTH_MM),
    maxHeight: mm(40),
    marginRight: mm(LOGO_GAP_MM),
    objectFit: 'contain',
  },
  headerTexts: { flexGrow: 1, flexShrink: 1, alignItems: 'center', justifyContent: 'center' },
  headerLine: { fontFamily: BOLD, textAlign: 'center' },
  names: { marginTop: mm(5) },
  title: { fontFamily: BOLD, fontSize: TEXT_SIZE, marginBottom: TITLE_GAP },
  footer: {
    position: 'absolute',
    left: mm(PAGE_MARGIN_MM),
    right: mm(PAGE_MARGIN_MM),
    bottom: mm(PAGE_MARGIN_MM),
    fontSize: FOOTER_SIZE,
    lineHeight: `${FOOTER_LINE}pt`,
    textAlign: 'center',
  },
});

/** The drawing calls of the library's canvas that the sheet uses. */
interface Painter {
  rect(x: number, y: number, width: number, height: number): Painter;
  fillColor(color: string): Painter;
  fill(): Painter;
  font(name: string): Painter;
  fontSize(size: number): Painter;
  text(text: string, x: number, y: number, options: object): Painter;
}

const fontOf = (bold: boolean) =>
  Font.getFont({ fontFamily: REGULAR, fontWeight: bold ? 'bold' : 'normal' });

const widths = new Map<string, number>();

/** Width of a text as the library sets it, kerning included; the sheet's texts recur at every press. */
function textWidth(text: string, size: number, bold: boolean): number {
  const key = `${bold ? 'b' : 'r'}${size}:${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    const font = fontOf(bold).data!;
    width =
      (font.layout(text).positions.reduce((sum, p) => sum + p.xAdvance, 0) * size) /
      font.unitsPerEm;
    widths.set(key, width);
  }
  return width;
}

/** Draws a block of lines and texts in one go: a box per cell would cost the layout dearly. */
function Drawn({
  drawing,
  style,
}: {
  drawing: Drawing;
  style?: ComponentProps<typeof Canvas>['style'];
}) {
  const paint = (p: Painter) => {
    p.fillColor('black');
    for (const r of drawing.rules) p.rect(r.x, r.y, r.width, r.height);
    // A fill with no shape before it is not a valid PDF operation.
    if (drawing.rules.length > 0) p.fill();
    for (const l of drawing.labels) {
      const x =
        l.width === undefined ? l.x : l.x + (l.width - textWidth(l.text, l.size, l.bold)) / 2;
      // Without a width the library neither wraps nor aligns: the text starts at x.
      p.font(l.bold ? BOLD : REGULAR)
        .fontSize(l.size)
        .text(l.text, x, l.y, { lineBreak: false, baseline: 'alphabetic' });
    }
    return null;
  };
  return (
    <Canvas style={[{ width: drawing.width, height: drawing.height }, style ?? {}]} paint={paint} />
  );
}

/** A line of the header (the name, the place) in its fitted size, broken where it must. */
function HeaderLine({ text }: { text: string }) {
  const size = fitFontSize(text);
  const shown = breakLongWords(standardFontText(text), HEADER_TEXT_WIDTH, (t) =>
    textWidth(t, size, true),
  );
  return <Text style={[s.headerLine, { fontSize: size }]}>{shown || EMPTY_LINE}</Text>;
}

/**
 * `logo`: the black logo's address (a URL in the pages, a file path under Node). Drawn by
 * `renderScoreSheet`, which readies the fonts the drawings measure with.
 */
function ScoreSheetDocument({ values, logo }: { values: ScoreSheetInput; logo: string }) {
  const reglement = values.reglement.trim();
  return (
    <Document
      title={`${values.nom} - feuille de points`}
      creator={ABOUT.productName}
      producer={ABOUT.productName}
    >
      <Page size="A4" orientation="portrait" style={s.page}>
        <View style={s.block}>
          <View style={s.headerRow}>
            <Image src={logo} style={s.logo} />
            <View style={s.headerTexts}>
              <HeaderLine text={values.nom} />
              <HeaderLine text={values.lieu} />
              <Text style={[s.headerLine, { fontSize: 14 }]}>
                {dealLine(values.donnes_par_partie, values.total_points_table)}
              </Text>
            </View>
          </View>
          <Drawn drawing={namesDrawing()} style={s.names} />
        </View>
        <Drawn
          drawing={scoresDrawing(values.nb_parties, values.donnes_par_partie)}
          style={s.block}
        />
        <Drawn drawing={complementDrawing()} style={s.block} />
        {reglement !== '' && (
          <View style={s.block}>
            {/* The title never stays alone at the foot of a page. */}
            <Text style={s.title} minPresenceAhead={30}>
              Règlement :
            </Text>
            <Text>{standardFontText(values.reglement)}</Text>
          </View>
        )}
        <Text style={s.footer} fixed>
          {`Document généré par Donnevale – ${ABOUT.website}`}
        </Text>
      </Page>
    </Document>
  );
}

export async function renderScoreSheet(values: ScoreSheetInput, logo: string): Promise<Blob> {
  // The drawings measure their texts while the document is drawn: the fonts must be ready.
  await Promise.all([fontOf(false).load(), fontOf(true).load()]);
  return pdf(<ScoreSheetDocument values={values} logo={logo} />).toBlob();
}
