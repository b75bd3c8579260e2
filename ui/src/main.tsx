import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { useVaultStore } from '../stores/vaultStore';
import './index.css';

// The faces the start screens set their text in, asked for as the script
// starts rather than once the first screen needs them: its first frame
// waits for them.
for (const weight of [400, 600, 700]) void document.fonts?.load(`${weight} 1em Inter`);

// Whether a vault exists decides the first screen. Asked before the first
// render, so that the first-run wizard never shows ahead of the unlock
// screen; the root still asks again when it mounts.
void useVaultStore
  .getState()
  .checkVaultExists()
  .finally(() => {
    const root = createRoot(document.getElementById('root')!);
    // The first screen is committed at once, so the boot colour can go
    // before the next frame: the body keeps its own colour from then on.
    flushSync(() =>
      root.render(
        <StrictMode>
          <App />
        </StrictMode>,
      ),
    );
    document.getElementById('boot-background')?.remove();
  });
