import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { onFirstUse } from './onFirstUse';

afterEach(() => vi.restoreAllMocks());

const Greeting = ({ name }: { name: string }) => <p>Bonjour {name}</p>;

describe('a page loaded on first use', () => {
  it('is drawn once its code arrives, and at once when shown again', async () => {
    let arrive!: () => void;
    const load = vi.fn(
      () =>
        new Promise<{ default: typeof Greeting }>((r) => (arrive = () => r({ default: Greeting }))),
    );
    const Page = onFirstUse(load);

    const first = render(<Page name="Ana" />);
    expect(first.container.textContent).toBe('');
    arrive();
    expect(await screen.findByText('Bonjour Ana')).toBeInTheDocument();
    first.unmount();

    render(<Page name="Bea" />);
    expect(screen.getByText('Bonjour Bea')).toBeInTheDocument(); // in the first frame, no wait
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('that fails to load leaves the area empty, says so on the console, and is asked again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi
      .fn<() => Promise<{ default: typeof Greeting }>>()
      .mockRejectedValueOnce(new Error('chunk missing'))
      .mockResolvedValue({ default: Greeting });
    const Page = onFirstUse(load);

    const first = render(<Page name="Ana" />);
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith(new Error('chunk missing')));
    expect(first.container.textContent).toBe('');
    first.unmount();

    render(<Page name="Ana" />);
    expect(await screen.findByText('Bonjour Ana')).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
