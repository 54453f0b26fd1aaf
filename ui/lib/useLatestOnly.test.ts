import { StrictMode, useEffect } from 'react';
import { describe, expect, it } from 'vitest';
import { renderHook } from '@testing-library/react';
import { latestOnly, useLatestOnly } from './useLatestOnly';

describe('latestOnly', () => {
  it('only the answer to the last question counts, whatever order the answers come in', () => {
    const questions = latestOnly();
    const first = questions.ask();
    const second = questions.ask();
    expect([first(), second()]).toEqual([false, true]);
  });

  it('drop makes the answer awaited stale, and the next question counts again', () => {
    const questions = latestOnly();
    const awaited = questions.ask();
    questions.drop();
    expect(awaited()).toBe(false);
    const next = questions.ask();
    expect([awaited(), next()]).toEqual([false, true]);
  });
});

describe('useLatestOnly', () => {
  it('keeps one sequence across renders, and none of its answers counts once unmounted', () => {
    const { result, rerender, unmount } = renderHook(() => useLatestOnly());
    const before = result.current.ask();
    rerender();
    const after = result.current.ask();
    expect([before(), after()]).toEqual([false, true]);
    unmount();
    expect(after()).toBe(false);
  });

  it('under strict mode the question of the first mounting is stale, that of the second counts', () => {
    const asked: Array<() => boolean> = [];
    renderHook(
      () => {
        const questions = useLatestOnly();
        useEffect(() => {
          asked.push(questions.ask());
        }, [questions]);
      },
      { wrapper: StrictMode },
    );
    expect(asked.map((counts) => counts())).toEqual([false, true]);
  });
});
