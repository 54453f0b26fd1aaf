import { createTheme, type MantineColorsTuple } from '@mantine/core';

// The kit follows the palette tokens, so a change of data-theme recolours it too.
const brand: MantineColorsTuple = [
  'var(--color-tertiary)',
  'var(--color-tertiary)',
  'var(--color-tertiary)',
  'var(--color-primary)',
  'var(--color-primary)',
  'var(--color-primary)',
  'var(--color-primary)',
  'var(--color-secondary)',
  'var(--color-secondary)',
  'var(--color-secondary)',
];

const BASIC_SHADOW = '0 1px 3px 0 rgb(0 0 0 / 0.1), 0 1px 2px -1px rgb(0 0 0 / 0.1)';

export const kitTheme = createTheme({
  primaryColor: 'brand',
  primaryShade: 6,
  colors: { brand },
  // The pages' stack (styles.css), so that the kit's text matches the rest.
  fontFamily: 'var(--font-sans)',
  components: {
    Card: {
      styles: {
        root: {
          backgroundColor: 'var(--color-background)',
          boxShadow: BASIC_SHADOW,
          border: 'none',
        },
      },
    },
  },
});
