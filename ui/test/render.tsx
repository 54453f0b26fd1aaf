import type { ReactNode } from 'react';
import { render } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { BreadcrumbsProvider } from '../navigation/BreadcrumbsContext';
import { PageProvider } from '../navigation/PageContext';
import { PageTitleProvider } from '../navigation/PageTitleContext';
import { kitTheme } from '../kit/kitTheme';

/** The providers of the main window. */
export function FrameProviders({ children }: { children: ReactNode }) {
  return (
    <PageProvider>
      <BreadcrumbsProvider>
        <MantineProvider theme={kitTheme} forceColorScheme="light" env="test">
          <PageTitleProvider>{children}</PageTitleProvider>
        </MantineProvider>
      </BreadcrumbsProvider>
    </PageProvider>
  );
}

/** Renders inside the same providers as the main window. */
export function renderInFrame(ui: ReactNode) {
  return render(<FrameProviders>{ui}</FrameProviders>);
}
