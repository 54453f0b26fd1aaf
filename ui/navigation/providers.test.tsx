import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { useBreadcrumbs } from './BreadcrumbsContext';
import { usePage } from './PageContext';
import { usePageTitle } from './PageTitleContext';

describe('page state accessors outside their providers', () => {
  it.each<[string, () => unknown, string]>([
    ['usePage', usePage, 'usePage must be used inside <PageProvider>'],
    ['useBreadcrumbs', useBreadcrumbs, 'useBreadcrumbs must be used inside <BreadcrumbsProvider>'],
    ['usePageTitle', usePageTitle, 'usePageTitle must be inside <PageTitleProvider>'],
  ])('%s fails with its text', (_name, hook, text) => {
    function Probe(): ReactNode {
      hook();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow(text);
    vi.restoreAllMocks();
  });
});
