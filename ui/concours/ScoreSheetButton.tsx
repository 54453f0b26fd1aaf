// The print button of the edit form: the blank score sheet of the tournament as a PDF.
import { Button, Group, Text } from '@mantine/core';
import { IconPrinter } from '@tabler/icons-react';
import { useSingleFlight } from '../lib/useSingleFlight';
import { notifyPromise, withError } from '../kit/notify';
import { generateScoreSheet } from './scoreSheet/generate';
import type { ScoreSheetInput } from './scoreSheet/input';
import { isPrintable } from './scoreSheet/layout';

export type { ScoreSheetInput } from './scoreSheet/input';

export function ScoreSheetButton({ values }: { values: ScoreSheetInput }) {
  const printable = isPrintable(values);
  const print = useSingleFlight(() =>
    notifyPromise(generateScoreSheet(values), {
      loading: 'Génération de la feuille de points...',
      success: 'Feuille de points générée dans le dossier de téléchargement',
      error: withError('Erreur lors de la génération : '),
    }).catch(() => {
      // The notification has shown the failure.
    }),
  );
  return (
    <Group gap="sm" justify="flex-end" wrap="nowrap" preventGrowOverflow={false}>
      {!printable && (
        <Text size="sm" c="red.7">
          La feuille de points est limitée à 4 parties maximum et 16 donnes par partie.
        </Text>
      )}
      <Button
        type="button"
        className="shrink-0"
        leftSection={<IconPrinter size={18} />}
        disabled={!printable}
        onClick={() => void print()}
      >
        Imprimer la feuille de points
      </Button>
    </Group>
  );
}
