import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from './ipc/bridge';
import './index.css';

function Placeholder() {
  return <div id="greeting">Velloran Vault</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);

void invoke<string>('greet', { name: 'Velloran' })
  .then((text) => {
    document.getElementById('greeting')!.textContent = text;
  })
  .catch(() => undefined);
