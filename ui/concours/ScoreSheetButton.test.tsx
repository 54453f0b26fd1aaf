import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { renderInFrame } from '../test/render';
import { ScoreSheetButton, type ScoreSheetInput } from './ScoreSheetButton';

const LIMIT_TEXT = 'La feuille de points est limitée à 4 parties maximum et 16 donnes par partie.';

const values: ScoreSheetInput = {
  nom: "Coupe d'hiver",
  lieu: 'Salle des fêtes',
  donnes_par_partie: 16,
  total_points_table: 2592,
  nb_parties: 4,
  reglement: '',
};

function renderButton(
  v: ScoreSheetInput,
  onSubmit = vi.fn((e: { preventDefault(): void }) => e.preventDefault()),
) {
  renderInFrame(
    <form onSubmit={onSubmit}>
      <Toaster />
      <ScoreSheetButton values={v} />
    </form>,
  );
  return {
    onSubmit,
    button: screen.getByRole('button', { name: 'Imprimer la feuille de points' }),
  };
}

describe('the limits', () => {
  it.each([
    ['5 rounds', { nb_parties: 5 }],
    ['17 deals', { donnes_par_partie: 17 }],
  ])('%s: disabled, the red limit text before it', async (_case, over) => {
    const { button } = renderButton({ ...values, ...over });
    expect(button).toBeDisabled();
    const limit = screen.getByText(LIMIT_TEXT);
    expect(limit.compareDocumentPosition(button) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('4 rounds and 16 deals: enabled, no limit text', () => {
    const { button } = renderButton(values);
    expect(button).toBeEnabled();
    expect(screen.queryByText(LIMIT_TEXT)).toBeNull();
  });
});

describe('printing', () => {
  const made: Blob[] = [];
  const revoked: Array<{ url: string; at: number }> = [];
  const clicks: Array<{ href: string; download: string; inPage: boolean; at: number }> = [];

  beforeEach(() => {
    made.length = revoked.length = clicks.length = 0;
    // The page's own address stays: the link's click is only recorded.
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicks.push({
        href: this.href,
        download: this.download,
        inPage: this.isConnected,
        at: performance.now(),
      });
    });
    // No asset server here: the sheet is made without its logo (the PDF itself is checked
    // under Node). The document's temporary addresses are recorded.
    vi.stubGlobal('fetch', async () => new Response('', { status: 404 }));
    URL.createObjectURL = (blob: Blob) => {
      made.push(blob);
      return `blob:sheet-${made.length}`;
    };
    URL.revokeObjectURL = (url: string) => void revoked.push({ url, at: performance.now() });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  // A link put in the document costs the web view a layout and a repaint of the whole page.
  it('hands a PDF named after the tournament to the download through a link kept out of the page, without submitting the form', async () => {
    const { button, onSubmit } = renderButton(values);
    await userEvent.click(button);
    expect(
      await screen.findByText(
        'Feuille de points générée dans le dossier de téléchargement',
        {},
        { timeout: 20000 },
      ),
    ).toBeVisible();
    expect(clicks).toEqual([
      {
        href: 'blob:sheet-1',
        download: "Coupe d'hiver - feuille de points.pdf",
        inPage: false,
        at: expect.any(Number),
      },
    ]);
    expect(made[0].type).toBe('application/pdf');
    expect(new TextDecoder().decode((await made[0].arrayBuffer()).slice(0, 5))).toBe('%PDF-');
    expect(onSubmit).not.toHaveBeenCalled();
    // The temporary address lives on for a second after the download started.
    expect(revoked).toEqual([]);
    await waitFor(() => expect(revoked.map((r) => r.url)).toEqual(['blob:sheet-1']), {
      timeout: 3000,
    });
    expect(revoked[0].at - clicks[0].at).toBeGreaterThanOrEqual(990);
  });

  it('shows the progress text while the sheet is made, and makes one sheet for a double click', async () => {
    const { button } = renderButton(values);
    await userEvent.dblClick(button);
    expect(await screen.findByText('Génération de la feuille de points...')).toBeVisible();
    await screen.findByText(
      'Feuille de points générée dans le dossier de téléchargement',
      {},
      { timeout: 20000 },
    );
    expect(clicks).toHaveLength(1);
  });

  it('a failed hand-over shows the failure text with the error, and no download', async () => {
    URL.createObjectURL = () => {
      throw new Error('mémoire insuffisante');
    };
    const { button } = renderButton(values);
    await userEvent.click(button);
    expect(
      await screen.findByText(
        'Erreur lors de la génération : mémoire insuffisante',
        {},
        { timeout: 20000 },
      ),
    ).toBeVisible();
    expect(clicks).toEqual([]);
  });
});
