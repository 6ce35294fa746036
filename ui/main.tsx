import './theme/styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './frame/app';
import { appRoutes } from './frame/app-routes';
import { setupI18n } from './i18n/setup';
import { pageSetting, setUpWebApp } from './install/set-up-web-app';
import { applyStoredTheme } from './theme/theme-store';
import { UpdateNotice } from './update/update-notice';

// Order matters: texts and the document language first, then the route table,
// then the stored theme so the first painted frame already has its look.
setupI18n();
const routes = appRoutes();
applyStoredTheme();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App routes={routes} notice={<UpdateNotice />} />
  </StrictMode>,
);

// In a browser, after the first render: the manifest and the offline shell.
setUpWebApp(pageSetting());
