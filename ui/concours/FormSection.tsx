import type { ReactNode } from 'react';

/** One section of the tournament form under its heading. */
export function FormSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h2 className="mb-3 text-lg font-semibold text-gray-800">{title}</h2>
      {children}
    </section>
  );
}
