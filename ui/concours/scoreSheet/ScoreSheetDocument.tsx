// The score sheet as a PDF document. This module pulls in the PDF library: the pages load it
// only when a sheet is asked for.
import { Document, Image, Page, pdf, StyleSheet, Text, View } from '@react-pdf/renderer';
import { ABOUT } from '../../shell/about';
import type { ScoreSheetInput } from './input';
import {
  BLOCK_GAP_MM,
  complementRows,
  dealLine,
  fitFontSize,
  mm,
  PAGE_MARGIN_MM,
  scoresRowWidths,
  standardFontText,
  totalsRows,
  type TotalsRow,
} from './layout';

const REGULAR = 'Helvetica';
const BOLD = 'Helvetica-Bold';
const FRAME = 2;
const INNER = 1;
const FOOTER_SIZE = 8;
const FOOTER_LINE = 10;
/** An empty name or place still takes its line. */
const EMPTY_LINE = '\u00a0';

const s = StyleSheet.create({
  page: {
    fontFamily: REGULAR,
    fontSize: 11,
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
  logo: { maxWidth: mm(30), maxHeight: mm(40), marginRight: mm(5), objectFit: 'contain' },
  headerTexts: { flexGrow: 1, flexShrink: 1, alignItems: 'center', justifyContent: 'center' },
  headerLine: { fontFamily: BOLD, textAlign: 'center' },
  namesRow: { flexDirection: 'row', marginTop: mm(5), fontFamily: BOLD, fontSize: 11 },
  scoresRow: { flexDirection: 'row', justifyContent: 'space-between', alignItems: 'flex-start' },
  row: { flexDirection: 'row' },
  cell: { justifyContent: 'center', alignItems: 'center', borderColor: 'black', borderStyle: 'solid' },
  totalsCell: { alignItems: 'flex-start', paddingHorizontal: 4 },
  bold: { fontFamily: BOLD },
  title: { fontFamily: BOLD, fontSize: 11, marginBottom: 4 },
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

interface Borders {
  top?: number;
  right?: number;
  bottom?: number;
  left?: number;
}

function Cell({
  width,
  height,
  borders,
  bold,
  fontSize = 11,
  left,
  children,
}: {
  width: number;
  height: number;
  borders: Borders;
  bold?: boolean;
  fontSize?: number;
  /** left-aligned with the totals block's inner spacing */
  left?: boolean;
  children?: string | number;
}) {
  return (
    <View
      style={[
        s.cell,
        left ? s.totalsCell : {},
        {
          width,
          height,
          borderTopWidth: borders.top ?? 0,
          borderRightWidth: borders.right ?? 0,
          borderBottomWidth: borders.bottom ?? 0,
          borderLeftWidth: borders.left ?? 0,
        },
      ]}
    >
      {children !== undefined && <Text style={[{ fontSize }, bold ? s.bold : {}]}>{children}</Text>}
    </View>
  );
}

const CELL_HEIGHT = mm(7);

function DealsGrid({ nbParties, donnes }: { nbParties: number; donnes: number }) {
  const w = scoresRowWidths(nbParties);
  const deal = mm(w.deal);
  const round = mm(w.round);
  const rounds = Array.from({ length: nbParties }, (_, i) => i + 1);
  const deals = Array.from({ length: donnes }, (_, i) => i + 1);
  return (
    <View>
      <View style={s.row}>
        <Cell width={deal} height={CELL_HEIGHT} borders={{ top: FRAME, right: FRAME, bottom: FRAME, left: FRAME }} bold>
          DONNES
        </Cell>
        {rounds.map((i) => (
          <Cell key={i} width={round} height={CELL_HEIGHT} borders={{ top: FRAME, right: FRAME, bottom: FRAME }} bold>
            {`Partie ${i}`}
          </Cell>
        ))}
      </View>
      {deals.map((d) => {
        const bottom = d === donnes ? FRAME : INNER;
        return (
          <View key={d} style={s.row}>
            <Cell width={deal} height={CELL_HEIGHT} borders={{ left: FRAME, right: INNER, bottom }}>
              {d}
            </Cell>
            {rounds.map((i) => (
              <Cell key={i} width={round} height={CELL_HEIGHT} borders={{ right: FRAME, bottom }} />
            ))}
          </View>
        );
      })}
      <View style={s.row}>
        <Cell width={deal} height={CELL_HEIGHT} borders={{ left: FRAME, right: FRAME, bottom: FRAME }} bold>
          TOTAL
        </Cell>
        {rounds.map((i) => (
          <Cell key={i} width={round} height={CELL_HEIGHT} borders={{ right: FRAME, bottom: FRAME }} />
        ))}
      </View>
    </View>
  );
}

function TotalsBlock({ nbParties }: { nbParties: number }) {
  const w = scoresRowWidths(nbParties);
  const label = mm(w.label);
  const value = mm(w.value);
  const line = (row: TotalsRow) => {
    const top = row.kind === 'partie' ? 0 : FRAME;
    return (
      <View key={row.label} style={s.row}>
        <Cell
          width={label}
          height={CELL_HEIGHT}
          borders={{ top, left: FRAME, right: INNER, bottom: row.bottom }}
          bold={row.kind !== 'partie'}
          left
        >
          {row.label}
        </Cell>
        <Cell width={value} height={CELL_HEIGHT} borders={{ top, right: FRAME, bottom: row.bottom }} left />
      </View>
    );
  };
  return (
    <View>
      <Cell width={label + value} height={CELL_HEIGHT} borders={{ top: FRAME, right: FRAME, bottom: FRAME, left: FRAME }} bold>
        TOTAL GÉNÉRAL
      </Cell>
      {totalsRows(nbParties).map(line)}
    </View>
  );
}

function ComplementTable() {
  const rows = complementRows();
  const width = mm(10);
  const height = mm(5);
  return (
    <View>
      {rows.map((pairs, r) => {
        const top = r === 0 ? FRAME : INNER;
        const bottom = r === rows.length - 1 ? FRAME : 0;
        return (
          <View key={r} style={s.row}>
            {pairs.map(({ n, complement }, c) => [
              <Cell key={`n${n}`} width={width} height={height} fontSize={10} borders={{ top, bottom, right: INNER, left: c === 0 ? FRAME : 0 }}>
                {n}
              </Cell>,
              <Cell key={`c${n}`} width={width} height={height} fontSize={10} borders={{ top, bottom, right: FRAME }}>
                {complement}
              </Cell>,
            ])}
          </View>
        );
      })}
    </View>
  );
}

/** `logo`: the black logo's address (a URL in the pages, a file path under Node). */
export function ScoreSheetDocument({ values, logo }: { values: ScoreSheetInput; logo: string }) {
  const reglement = values.reglement.trim();
  return (
    <Document title={`${values.nom} - feuille de points`} creator={ABOUT.productName} producer={ABOUT.productName}>
      <Page size="A4" orientation="portrait" style={s.page}>
        <View style={s.block}>
          <View style={s.headerRow}>
            <Image src={logo} style={s.logo} />
            <View style={s.headerTexts}>
              <Text style={[s.headerLine, { fontSize: fitFontSize(values.nom) }]}>{standardFontText(values.nom) || EMPTY_LINE}</Text>
              <Text style={[s.headerLine, { fontSize: fitFontSize(values.lieu) }]}>{standardFontText(values.lieu) || EMPTY_LINE}</Text>
              <Text style={[s.headerLine, { fontSize: 14 }]}>{dealLine(values.donnes_par_partie, values.total_points_table)}</Text>
            </View>
          </View>
          <View style={s.namesRow}>
            <Text style={{ width: '85%' }}>NOM(S) :</Text>
            <Text style={{ width: '15%' }}>N° :</Text>
          </View>
        </View>
        <View style={[s.block, s.scoresRow]} wrap={false}>
          <DealsGrid nbParties={values.nb_parties} donnes={values.donnes_par_partie} />
          <TotalsBlock nbParties={values.nb_parties} />
        </View>
        <View style={s.block} wrap={false}>
          <Text style={s.title}>Points à marquer de 0 à 162 :</Text>
          <ComplementTable />
        </View>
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

export function renderScoreSheet(values: ScoreSheetInput, logo: string): Promise<Blob> {
  return pdf(<ScoreSheetDocument values={values} logo={logo} />).toBlob();
}
