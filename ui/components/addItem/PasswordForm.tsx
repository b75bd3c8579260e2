import { Eye, EyeOff, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { busyButton } from '../../lib/busyButton';
import { dialogStyles } from '../../lib/dialogStyles';
import { useVaultStore } from '../../stores/vaultStore';
import { useSecretBox } from '../SecretInput';
import { FormField, FormFooter, inputClass, optional, TextAreaField, TextField, useFormNotices } from './FormParts';

export function PasswordForm({ onClose }: { onClose: () => void }) {
  const createPassword = useVaultStore((s) => s.createPassword);
  const generatePassword = useVaultStore((s) => s.generatePassword);
  const { addNotification, missing, added } = useFormNotices();
  const [showPassword, setShowPassword] = useState(false);
  const [isGenerating, setIsGenerating] = useState(false);
  const [title, setTitle] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const passwordBox = useSecretBox(password);
  const [website, setWebsite] = useState('');
  const [notes, setNotes] = useState('');

  const handleGeneratePassword = async () => {
    setIsGenerating(true);
    try {
      setPassword(await generatePassword(16, true));
      addNotification({
        type: 'success',
        title: 'Password generated',
        message: 'A secure password has been generated',
      });
    } catch {
      addNotification({
        type: 'error',
        title: 'Generation failed',
        message: 'Failed to generate password. Please try again.',
      });
    } finally {
      setIsGenerating(false);
    }
  };

  const handleCreatePassword = async () => {
    if (!title.trim() || !username.trim() || !password.trim()) {
      return missing('Please fill in title, username, and password');
    }
    try {
      await createPassword(title, username, password, optional(website), optional(notes));
      added(title, 'Password saved');
      onClose();
    } catch {
      addNotification({
        type: 'error',
        title: 'Creation failed',
        message: 'Failed to save password. Please try again.',
      });
    }
  };

  return (
    <div className="space-y-6">
      <TextField label="Title" placeholder="e.g., Gmail Account" value={title} onChange={setTitle} />
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        <TextField label="Username/Email" placeholder="user@example.com" value={username} onChange={setUsername} />
        <TextField
          label="Website (optional)"
          type="url"
          placeholder="https://example.com"
          value={website}
          onChange={setWebsite}
        />
      </div>
      <FormField label="Password">
        <div className="relative">
          <input
            className={inputClass + ' pr-20'}
            ref={passwordBox}
            type={showPassword ? 'text' : 'password'}
            placeholder="Enter password"
            onChange={(e) => setPassword(e.target.value)}
          />
          <div className="absolute inset-y-0 right-0 flex items-center space-x-1 pr-3">
            <button
              type="button"
              aria-label="Generate password"
              title="Generate password"
              {...busyButton(isGenerating, handleGeneratePassword)}
              className={dialogStyles.iconButton + (isGenerating ? ' opacity-50 cursor-not-allowed' : '')}
            >
              <RefreshCw className={'w-4 h-4' + (isGenerating ? ' animate-spin' : '')} />
            </button>
            <button
              type="button"
              aria-label={showPassword ? 'Hide password' : 'Show password'}
              title={showPassword ? 'Hide password' : 'Show password'}
              onClick={() => setShowPassword((v) => !v)}
              className={dialogStyles.iconButton}
            >
              {showPassword ? <EyeOff className="w-4 h-4" /> : <Eye className="w-4 h-4" />}
            </button>
          </div>
        </div>
      </FormField>
      <TextAreaField
        label="Notes (optional)"
        rows={3}
        placeholder="Additional notes about this password..."
        value={notes}
        onChange={setNotes}
      />
      <FormFooter submitText="Save Password" onSubmit={handleCreatePassword} onCancel={onClose} />
    </div>
  );
}
