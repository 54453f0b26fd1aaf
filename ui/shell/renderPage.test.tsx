import { afterEach, beforeEach, expect, it } from 'vitest';
import { act, screen } from '@testing-library/react';

import { host } from '../test/fakeTransport';
import { renderPage } from './renderPage';

beforeEach(() => {
  host.reset();
  host.handle('get_setting_command', () => 'default');
  host.handle('list_concours', () => []);
  host.handle('count_concours', () => 0);
  document.body.innerHTML = '<div id="root"><div data-shell>splash</div></div>';
});
afterEach(() => {
  document.body.innerHTML = '';
});

it('the first frame drawn holds the window root in place of what the document showed', async () => {
  const container = document.getElementById('root')!;
  const counts: number[] = [];
  new MutationObserver(() => counts.push(container.childElementCount)).observe(container, {
    childList: true,
  });

  const root = await renderPage('main');
  expect(await screen.findByRole('complementary', { name: 'Menu principal' })).toBeInTheDocument();
  expect(container.querySelector('[data-shell]')).toBeNull();
  expect(counts.length).toBeGreaterThan(0);
  expect(counts).not.toContain(0); // never an empty window between the two
  act(() => root.unmount());
});
