// Development and test page only: the release build's single entry is
// ui/index.html, so this never ships. Open /e2e/style-gallery/?theme=atlas&view=login.
import { createRoot } from 'react-dom/client';
import '../../theme/styles.css';
import { setupI18n } from '../../i18n/setup';
import { applyStoredTheme, isTheme, ThemeStore } from '../../theme/theme-store';
import { GALLERY_VIEWS, StyleGallery, type GalleryView } from './style-gallery';

const params = new URLSearchParams(location.search);
const theme = params.get('theme');
setupI18n();
applyStoredTheme();
if (isTheme(theme)) ThemeStore.getState().setTheme(theme);

const asked = params.get('view');
const view: GalleryView = GALLERY_VIEWS.find((known) => known === asked) ?? 'widgets';
createRoot(document.getElementById('root')!).render(<StyleGallery view={view} />);
