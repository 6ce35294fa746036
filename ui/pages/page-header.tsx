import type { ReactNode } from 'react';

/**
 * A page's title with its "// " counter beside it (left out when `meta` is
 * undefined), and an optional control at the far right.
 */
export function PageHeader({
  title,
  meta,
  action,
}: {
  title: ReactNode;
  meta?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="page-h">
      <h1>{title}</h1>
      {meta !== undefined && <span className="meta">// {meta}</span>}
      {action !== undefined && <div className="page-h-end">{action}</div>}
    </div>
  );
}
