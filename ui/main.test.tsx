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
vi.mock('react-dom/client', () => ({
  createRoot: () => ({ render: () => calls.push('render') }),
}));

describe('start-up', () => {
  it('sets up the language, then the routes, then the stored theme, then renders', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await import('./main');
    expect(calls).toEqual(['language', 'routes', 'theme', 'render']);
  });
});
