import { motion } from 'framer-motion';
import { LoaderCircle, Lock, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { SecretInput } from '../components/SecretInput';
import { AuthScreenFrame } from './AuthScreenFrame';
import { dropIn, rise } from '../lib/motion';
import { useNotificationStore } from '../stores/notificationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';

export const MAX_ATTEMPTS = 5;
export const LOCKOUT_SECONDS = 30;

const toggleLabels = { show: 'Show password', hide: 'Hide password' };

// The attempt limit lives here alone: the native side keeps no count, so
// every rejection of the unlock request is one failed attempt, whatever its
// text.
export function LoginScreen() {
  const isDark = useThemeStore((s) => s.isDark);
  const selfDestructEnabled = useSettingsStore((s) => s.selfDestructEnabled);
  const initializeVault = useVaultStore((s) => s.initializeVault);
  const selfDestructVault = useVaultStore((s) => s.selfDestructVault);
  const addNotification = useNotificationStore((s) => s.addNotification);

  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [unlocking, setUnlocking] = useState(false);
  const [failedAttempts, setFailedAttempts] = useState(0);
  const [locked, setLocked] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(0);

  // One one-second timer at a time, each started after the previous fired;
  // the last one lifts the lock.
  useEffect(() => {
    if (!locked) return;
    const tick = setTimeout(() => {
      if (secondsLeft > 1) {
        setSecondsLeft(secondsLeft - 1);
        return;
      }
      setSecondsLeft(0);
      setLocked(false);
      setFailedAttempts(0);
    }, 1000);
    return () => clearTimeout(tick);
  }, [locked, secondsLeft]);

  const failed = async () => {
    const n = failedAttempts + 1;
    setFailedAttempts(n);
    if (n < MAX_ATTEMPTS) {
      addNotification({
        type: 'error',
        title: 'Invalid password',
        message: `Incorrect password. ${MAX_ATTEMPTS - n} attempts remaining`,
      });
      return;
    }
    if (selfDestructEnabled) {
      try {
        await selfDestructVault();
        addNotification({
          type: 'error',
          title: 'Vault Self-Destructed',
          message: 'Too many failed attempts. Vault has been permanently deleted for security.',
          duration: 10000,
        });
        setFailedAttempts(0);
        setPassword('');
        return;
      } catch {
        // The vault is still there: the lock-out still guards it, or every
        // further guess would come for free.
        addNotification({
          type: 'error',
          title: 'Self-destruct failed',
          message: 'Failed to delete vault. Please contact support.',
          duration: 10000,
        });
      }
    }
    setLocked(true);
    setSecondsLeft(LOCKOUT_SECONDS);
    addNotification({
      type: 'error',
      title: 'Account locked',
      message: `Too many failed attempts. Locked for ${LOCKOUT_SECONDS} seconds`,
    });
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (unlocking || locked) return;
    if (password.trim() === '') {
      addNotification({ type: 'error', title: 'Password required', message: 'Please enter your master password' });
      return;
    }
    setUnlocking(true);
    try {
      await initializeVault(password);
      addNotification({ type: 'success', title: 'Vault unlocked', message: 'Welcome back to your secure vault' });
    } catch {
      await failed();
    } finally {
      setUnlocking(false);
    }
  };

  const inputBlocked = unlocking || locked;
  const cannotSubmit = inputBlocked || password.trim() === '';
  const remaining = MAX_ATTEMPTS - failedAttempts;

  // The field is disabled while an unlock runs and during a lock-out, and
  // the engine then leaves the focus on the body. Once it takes input again
  // it takes the focus back, unless the user has put the focus elsewhere.
  const formRef = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (inputBlocked) return;
    const focused = document.activeElement;
    if (!focused || focused === document.body) formRef.current?.querySelector('input')?.focus();
  }, [inputBlocked]);

  return (
    <AuthScreenFrame>
      <motion.div {...dropIn} transition={{ delay: 0.2 }} className="glass rounded-3xl p-8 text-center">
        <motion.img
          src={isDark ? '/logo-bg.png' : '/logo.png'}
          alt="Velloran Vault"
          initial={{ scale: 0 }}
          animate={{ scale: 1 }}
          transition={{ delay: 0.3, type: 'spring', stiffness: 200 }}
          className="w-32 h-32 mx-auto mb-6 rounded-xl object-contain shadow-2xl"
        />
        <motion.h1 {...rise(0.4)} className="text-3xl font-bold text-white mb-2 text-shadow-lg">
          Velloran Vault
        </motion.h1>
        <motion.p {...rise(0.5)} className="text-white/80 mb-8">
          Unlock your secure vault
        </motion.p>
        <motion.div {...rise(0.6)} className="flex items-center justify-center gap-2 text-white/70 mb-6">
          <Lock size={16} />
          <span className="text-sm">Encrypted offline • AES-256</span>
        </motion.div>

        <motion.form ref={formRef} {...rise(0.7)} onSubmit={submit} className="space-y-6">
          <div>
            <SecretInput
              value={password}
              onChange={setPassword}
              shown={shown}
              onToggleShown={() => setShown((s) => !s)}
              toggleLabels={toggleLabels}
              toggleClassName="absolute right-3 top-1/2 transform -translate-y-1/2 text-white/60 hover:text-white transition-colors"
              toggleDisabled={inputBlocked}
              eyeSize={20}
              placeholder="Enter master password"
              aria-label="Master password"
              autoFocus
              disabled={inputBlocked}
              className="input-field pr-12"
            />
            {failedAttempts > 0 && failedAttempts < MAX_ATTEMPTS && (
              <motion.div
                initial={{ opacity: 0, y: 10 }}
                animate={{ opacity: 1, y: 0 }}
                className="flex items-center justify-center gap-2 mt-3 text-orange-200 dark:text-orange-400"
              >
                <TriangleAlert size={16} />
                <span className="text-sm">{`${remaining} attempts remaining`}</span>
              </motion.div>
            )}
            {locked && (
              <motion.div
                initial={{ opacity: 0, y: 10 }}
                animate={{ opacity: 1, y: 0 }}
                className="flex items-center justify-center gap-2 mt-3 text-red-200 dark:text-red-400"
              >
                <TriangleAlert size={16} />
                <span className="text-sm">{`Account locked for ${secondsLeft} seconds`}</span>
              </motion.div>
            )}
          </div>

          <motion.button
            type="submit"
            disabled={cannotSubmit}
            whileHover={locked ? undefined : { scale: 1.05 }}
            whileTap={locked ? undefined : { scale: 0.95 }}
            className="btn-primary w-full disabled:opacity-50 disabled:cursor-not-allowed"
          >
            <span className="flex items-center justify-center gap-2">
              {unlocking ? (
                <>
                  <LoaderCircle size={20} className="animate-spin" />
                  Unlocking...
                </>
              ) : (
                <>
                  <Lock size={20} />
                  Unlock Vault
                </>
              )}
            </span>
          </motion.button>
        </motion.form>

        <motion.div {...rise(0.8)} className="mt-8 space-y-4" />
      </motion.div>
    </AuthScreenFrame>
  );
}
