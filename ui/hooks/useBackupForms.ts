import { useState } from 'react';

export interface BackupForm {
  password: string;
  setPassword: (password: string) => void;
  shown: boolean;
  toggleShown: () => void;
  working: boolean;
  setWorking: (working: boolean) => void;
}

function useBackupForm(): BackupForm {
  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [working, setWorking] = useState(false);
  return { password, setPassword, shown, toggleShown: () => setShown((v) => !v), working, setWorking };
}

// The export and import halves of a backup screen; while either one runs,
// both buttons wait.
export interface BackupForms {
  exporting: BackupForm;
  importing: BackupForm;
  busy: boolean;
}

export function useBackupForms(): BackupForms {
  const exporting = useBackupForm();
  const importing = useBackupForm();
  return { exporting, importing, busy: exporting.working || importing.working };
}
