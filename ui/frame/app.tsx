import type { ReactElement, ReactNode } from 'react';
import { BrowserRouter } from 'react-router';

/**
 * The interface's root: the notice slot (the update banner) beside the routed
 * page, both inside the history-based router.
 */
export function App({ routes, notice }: { routes: ReactElement; notice?: ReactNode }) {
  return (
    <BrowserRouter>
      {notice}
      {routes}
    </BrowserRouter>
  );
}
