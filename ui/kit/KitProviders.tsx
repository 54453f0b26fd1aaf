// What the main and hall windows put around their pages: the kit's theme, with its style
// sheet, which the splash does without.
import type { ReactNode } from 'react';
import { MantineProvider } from '@mantine/core';
import '../assets/kit.css';
import { kitTheme } from './kitTheme';

export function KitProviders({ children }: { children: ReactNode }) {
  return (
    <MantineProvider theme={kitTheme} forceColorScheme="light">
      {children}
    </MantineProvider>
  );
}
