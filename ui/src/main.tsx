import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './index.css';

const root = createRoot(document.getElementById('root')!);
// The first screen is committed at once, so the boot colour can go before
// the next frame: the body keeps its own colour from then on.
flushSync(() =>
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
document.getElementById('boot-background')?.remove();
