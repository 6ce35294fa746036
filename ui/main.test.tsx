import { describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => [] as string[]);

vi.mock('./i18n/setup', () => ({ setupI18n: () => calls.push('language') }));
vi.mock('./theme/theme-store', () => ({ applyStoredTheme: () => calls.push('theme') }));
vi.mock('./frame/app-routes', () => ({
  appRoutes: () => {
    calls.push('routes');
    return <p>routes</p>;
  },
}));
vi.mock('./install/set-up-web-app', () => ({
  pageSetting: () => ({}),
  setUpWebApp: () => calls.push('web app'),
}));
vi.mock('react-dom/client', () => ({
  createRoot: () => ({ render: () => calls.push('render') }),
}));

describe('start-up', () => {
  it('sets up the language, the routes, the stored theme, renders, then the web app', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await import('./main');
    expect(calls).toEqual(['language', 'routes', 'theme', 'render', 'web app']);
  });
});
