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
  embeddedFontText,
  fitFontSize,
  fontForText,
  HEADER_TEXT_WIDTH,
  lineHeight,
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

/** Where the sheet's files are: addresses in the pages, file paths under Node. */
export interface ScoreSheetAssets {
  /** the black logo */
  logo: string;
  /** the embedded font, fetched only for a sheet whose texts need it */
  font: { regular: string; bold: string };
}

const fontOf = (bold: boolean, family = REGULAR) =>
  Font.getFont({ fontFamily: family, fontWeight: bold ? 'bold' : 'normal' });

const families = new Map<string, string>();

/** The family of the embedded font in these files, registered with the library once. */
function embeddedFamily(font: ScoreSheetAssets['font']): string {
  const key = `${font.regular}\n${font.bold}`;
  let family = families.get(key);
  if (family === undefined) {
    family = `Arimo ${families.size + 1}`;
    Font.register({
      family,
      fonts: [
        { src: font.regular, fontWeight: 'normal' },
        { src: font.bold, fontWeight: 'bold' },
      ],
    });
    families.set(key, family);
  }
  return family;
}

/** A text of the tournament's as the sheet sets it: what is drawn, in which font. */
interface SetText {
  typed: string;
  shown: string;
  /** the library's family: Helvetica or the embedded font's */
  family: string;
  bold: boolean;
}

/**
 * Chooses the text's font; the embedded one, when needed, is loaded here (regular or bold
 * alone): the layout measures with it, and a character it lacks is shown as "?".
 */
async function setText(text: string, bold: boolean, assets: ScoreSheetAssets): Promise<SetText> {
  if (fontForText(text) === 'standard')
    return { typed: text, shown: standardFontText(text), family: REGULAR, bold };
  const family = embeddedFamily(assets.font);
  const source = fontOf(bold, family);
  await source.load();
  const font = source.data!;
  return {
    typed: text,
    shown: embeddedFontText(text, (c) => font.hasGlyphForCodePoint(c)),
    family,
    bold,
  };
}

/**
 * Style of a text in the embedded font, in lines as high as Helvetica's (its widths are
 * Helvetica's too): the page is laid out as with Helvetica. Helvetica's texts keep the
 * page's styles.
 */
const embeddedStyle = (t: SetText, size: number) =>
  t.family === REGULAR
    ? {}
    : {
        fontFamily: t.family,
        fontWeight: t.bold ? ('bold' as const) : ('normal' as const),
        lineHeight: `${lineHeight(size)}pt`,
      };

const widths = new Map<string, number>();

/** Width of a text as the library sets it, kerning included; the sheet's texts recur at every press. */
function textWidth(text: string, size: number, bold: boolean, family = REGULAR): number {
  const key = `${family}:${bold ? 'b' : 'r'}${size}:${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    const font = fontOf(bold, family).data!;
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
function HeaderLine({ text }: { text: SetText }) {
  const size = fitFontSize(text.typed);
  const shown = breakLongWords(text.shown, HEADER_TEXT_WIDTH, (t) =>
    textWidth(t, size, true, text.family),
  );
  return (
    <Text style={[s.headerLine, { fontSize: size }, embeddedStyle(text, size)]}>
      {shown || EMPTY_LINE}
    </Text>
  );
}

/** The tournament's texts as set on the sheet. */
interface SheetTexts {
  nom: SetText;
  lieu: SetText;
  /** absent when the regulation is empty */
  reglement?: SetText;
}

/**
 * Drawn by `renderScoreSheet`, which readies the fonts the drawings and texts measure with.
 */
function ScoreSheetDocument({
  values,
  texts,
  logo,
}: {
  values: ScoreSheetInput;
  texts: SheetTexts;
  logo: string;
}) {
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
              <HeaderLine text={texts.nom} />
              <HeaderLine text={texts.lieu} />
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
        {texts.reglement && (
          <View style={s.block}>
            {/* The title never stays alone at the foot of a page. */}
            <Text style={s.title} minPresenceAhead={30}>
              Règlement :
            </Text>
            <Text style={embeddedStyle(texts.reglement, TEXT_SIZE)}>{texts.reglement.shown}</Text>
          </View>
        )}
        <Text style={s.footer} fixed>
          {`Document généré par Donnevale – ${ABOUT.website}`}
        </Text>
      </Page>
    </Document>
  );
}

export async function renderScoreSheet(
  values: ScoreSheetInput,
  assets: ScoreSheetAssets,
): Promise<Blob> {
  // The drawings measure their texts while the document is drawn: the fonts must be ready.
  await Promise.all([fontOf(false).load(), fontOf(true).load()]);
  const [nom, lieu, reglement] = await Promise.all([
    setText(values.nom, true, assets),
    setText(values.lieu, true, assets),
    values.reglement.trim() === '' ? undefined : setText(values.reglement, false, assets),
  ]);
  return pdf(
    <ScoreSheetDocument values={values} texts={{ nom, lieu, reglement }} logo={assets.logo} />,
  ).toBlob();
}
