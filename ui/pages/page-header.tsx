import type { ReactNode } from 'react';

/** A page's title with its "// " counter beside it (left out when `meta` is undefined). */
export function PageHeader({ title, meta }: { title: ReactNode; meta?: ReactNode }) {
  return (
    <div className="page-h">
      <h1>{title}</h1>
      {meta !== undefined && <span className="meta">// {meta}</span>}
    </div>
  );
}
