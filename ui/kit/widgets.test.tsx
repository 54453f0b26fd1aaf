import { createRef, useEffect, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { FloatingInput } from './FloatingInput';
import { OptionCardGroup } from './OptionCardGroup';
import { CuedScroller, hiddenEdges } from './CuedScroller';
import { DateField } from './DateField';
import { renderInFrame } from '../test/render';

describe('FloatingInput', () => {
  it('uncontrolled: keeps what is typed and reports each change', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<FloatingInput label="Nom du concours" onChange={onChange} />);
    const input = screen.getByLabelText('Nom du concours');
    expect(input).toHaveValue('');
    await user.type(input, 'Belote');
    expect(input).toHaveValue('Belote');
    expect(onChange).toHaveBeenCalledTimes(6);
  });

  it('controlled: shows only the value its page gives', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const { rerender } = render(
      <FloatingInput label="Lieu" value="Salle des fêtes" onChange={onChange} />,
    );
    const input = screen.getByLabelText('Lieu');
    await user.type(input, 'x');
    expect(input).toHaveValue('Salle des fêtes');
    expect(onChange).toHaveBeenCalledTimes(1);
    rerender(<FloatingInput label="Lieu" value="Mairie" onChange={onChange} />);
    expect(input).toHaveValue('Mairie');
  });

  it('controlled by a page that keeps the text', async () => {
    const user = userEvent.setup();
    function Form() {
      const [v, setV] = useState('');
      return (
        <FloatingInput
          label="Score"
          value={v}
          onChange={(e) => setV(e.target.value.toUpperCase())}
        />
      );
    }
    render(<Form />);
    await user.type(screen.getByLabelText('Score'), 'ab');
    expect(screen.getByLabelText('Score')).toHaveValue('AB');
  });

  it('hands its input element to the caller and passes the field attributes on', () => {
    const ref = createRef<HTMLInputElement>();
    render(
      <FloatingInput
        ref={ref}
        label="Nombre de parties"
        type="number"
        name="nbParties"
        min={1}
        max={20}
        required
        size="sm"
        disabled
      />,
    );
    const input = screen.getByLabelText(/Nombre de parties/);
    expect(ref.current).toBe(input);
    expect(input).toHaveAttribute('type', 'number');
    expect(input).toHaveAttribute('name', 'nbParties');
    expect(input).toHaveAttribute('min', '1');
    expect(input).toHaveAttribute('max', '20');
    expect(input).toBeRequired();
    expect(input).toBeDisabled();
    expect(input.closest('.floating-label')).toHaveClass('max-w-[120px]');
  });
});

describe('DateField', () => {
  it('shows a day its page gives, but keeps a text that already says that day', async () => {
    const user = userEvent.setup();
    let give: (day: string) => void = () => {};
    function Form() {
      const [day, setDay] = useState('');
      useEffect(() => {
        give = setDay;
      }, []);
      return <DateField label="Date" value={day} onChange={setDay} />;
    }
    renderInFrame(<Form />);
    const field = screen.getByLabelText(/^Date/);
    // The page gets 2025-06-14 back at the last digit: the text already says it.
    await user.type(field, '14062025');
    expect(field).toHaveValue('14062025');
    act(() => give('2025-07-01'));
    expect(field).toHaveValue('01/07/2025');
    act(() => give(''));
    expect(field).toHaveValue('');
  });
});

describe('OptionCardGroup', () => {
  const options = [
    { id: 'equipes', label: 'Équipes', description: 'Deux joueurs par équipe' },
    { id: 'individuel', label: 'Individuel' },
    { id: 'melee', label: 'Mêlée' },
  ];

  it('marks the current value and reports the chosen id', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(
      <OptionCardGroup options={options} value="individuel" onChange={onChange} columns={3} />,
    );
    const card = (name: RegExp) => screen.getByRole('button', { name });
    expect(card(/Individuel/)).toHaveAttribute('aria-pressed', 'true');
    expect(card(/Équipes/)).toHaveAttribute('aria-pressed', 'false');
    expect(screen.getByText('Deux joueurs par équipe')).toBeInTheDocument();
    await user.click(card(/Équipes/));
    expect(onChange).toHaveBeenCalledWith('equipes');
    expect(card(/Équipes/).parentElement).toHaveClass('cols-3');
  });

  it('never submits the form it stands in', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn((e: { preventDefault: () => void }) => e.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <OptionCardGroup options={options} value={null} onChange={() => {}} />
      </form>,
    );
    await user.click(screen.getByRole('button', { name: /Mêlée/ }));
    expect(onSubmit).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: /Mêlée/ }).parentElement).toHaveClass('cols-2');
  });
});

describe('CuedScroller', () => {
  it('tells by an edge whether content lies past it', () => {
    const cases: [number, number, number, { above: boolean; below: boolean }][] = [
      // scrollTop, clientHeight, scrollHeight
      [0, 300, 300, { above: false, below: false }],
      [0, 300, 300.6, { above: false, below: false }],
      [0, 300, 800, { above: false, below: true }],
      [200, 300, 800, { above: true, below: true }],
      [500, 300, 800, { above: true, below: false }],
      [499.5, 300, 800, { above: true, below: false }],
    ];
    for (const [scrollTop, clientHeight, scrollHeight, edges] of cases)
      expect(
        hiddenEdges({ scrollTop, clientHeight, scrollHeight }),
        `${scrollTop} ${clientHeight} ${scrollHeight}`,
      ).toEqual(edges);
  });

  it('shades the edges past which it scrolls, following the scroll', () => {
    const { container } = render(
      <CuedScroller>
        <p>Long content</p>
      </CuedScroller>,
    );
    const scroller = screen.getByText('Long content').parentElement!;
    const cues = () =>
      [...container.querySelectorAll('[data-scroll-cue]')].map((c) =>
        c.getAttribute('data-scroll-cue'),
      );
    expect(cues()).toEqual([]);
    Object.defineProperties(scroller, {
      clientHeight: { value: 300, configurable: true },
      scrollHeight: { value: 800, configurable: true },
    });
    for (const [top, shown] of [
      [0, ['below']],
      [250, ['above', 'below']],
      [500, ['above']],
    ] as const) {
      act(() => {
        scroller.scrollTop = top;
        scroller.dispatchEvent(new Event('scroll'));
      });
      expect(cues(), `at ${top}`).toEqual(shown);
    }
  });
});
