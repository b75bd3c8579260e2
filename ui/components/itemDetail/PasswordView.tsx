import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import type { PasswordData } from '../../stores/types';
import { CopyButton, NotesSection, SmallButton, ValueRow } from './DetailParts';

// The password shows as dots until the user reveals it.
export function PasswordView({ entry }: { entry: PasswordData }) {
  const [showPassword, setShowPassword] = useState(false);
  return (
    <div className="space-y-4">
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        <ValueRow
          label="Username/Email"
          testId="username-value"
          valueClass="break-all"
          value={entry.username || 'Not specified'}
          buttons={<CopyButton what="Username" text={entry.username || ''} />}
        />
        <ValueRow
          label="Website"
          testId="website-value"
          valueClass="break-all"
          value={entry.website || 'Not specified'}
          buttons={entry.website && <CopyButton what="Website" text={entry.website} />}
        />
      </div>
      <ValueRow
        label="Password"
        testId="password-value"
        valueClass="font-mono break-all"
        value={showPassword ? entry.password || 'No password' : '••••••••'}
        buttons={
          <>
            <SmallButton
              label={showPassword ? 'Hide password' : 'Show password'}
              onClick={() => setShowPassword((v) => !v)}
            >
              {showPassword ? <EyeOff className="w-4 h-4" /> : <Eye className="w-4 h-4" />}
            </SmallButton>
            <CopyButton what="Password" text={entry.password || ''} />
          </>
        }
      />
      <NotesSection notes={entry.notes} />
    </div>
  );
}
