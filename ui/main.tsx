import { createRoot } from 'react-dom/client';

createRoot(document.getElementById('root')!).render(<p>BRASK-Tallyhold</p>);
