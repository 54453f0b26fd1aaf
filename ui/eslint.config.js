// Lint for the pages: TypeScript's rules with type information (a promise left unhandled
// or handed where nothing awaits it is a fault these pages can make at every call to the
// core) and React's rules of hooks. `npm run lint` allows no warning.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  reactHooks.configs.flat['recommended-latest'],
  {
    languageOptions: {
      parserOptions: {
        // The two configuration files stand outside tsconfig.json, which is the pages'.
        projectService: { allowDefaultProject: ['eslint.config.js', 'vite.config.ts'] },
        tsconfigRootDir: import.meta.dirname,
      },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // The core rejects a command with its message, a plain string, and the pages (and the
      // fake host of their tests) pass such values on as they are.
      '@typescript-eslint/only-throw-error': 'off',
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
    },
  },
  {
    files: ['**/*.test.ts', '**/*.test.tsx', 'test/**'],
    rules: {
      // The fake host hands a command's arguments to its handler as the wire carries them,
      // untyped JSON, and the tests read them as such.
      '@typescript-eslint/no-explicit-any': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      // `await act(async () => answer.resolve(…))` lets React settle what the answer
      // started, though the callback itself awaits nothing.
      '@typescript-eslint/require-await': 'off',
    },
  },
);
