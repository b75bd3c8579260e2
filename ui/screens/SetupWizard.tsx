import { AnimatePresence, motion } from 'framer-motion';
import { CircleAlert, CircleCheckBig, Lock, Shield } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { SecretInput, noAutofill } from '../components/SecretInput';
import { AuthScreenFrame } from './AuthScreenFrame';
import { busyButton } from '../lib/busyButton';
import { press } from '../lib/motion';
import { useNotificationStore } from '../stores/notificationStore';
import { useVaultStore } from '../stores/vaultStore';

export const MIN_PASSWORD_LENGTH = 8;

type Step = 'welcome' | 'password' | 'confirm';

// One point each: length, upper case, lower case, digit, anything else.
// Lengths count UTF-16 code units, as the platform does.
export function getPasswordStrength(password: string): number {
  let score = 0;
  if (password.length >= MIN_PASSWORD_LENGTH) score++;
  if (/[A-Z]/.test(password)) score++;
  if (/[a-z]/.test(password)) score++;
  if (/[0-9]/.test(password)) score++;
  if (/[^A-Za-z0-9]/.test(password)) score++;
  return score;
}

export const STRENGTH_LEVELS: Record<number, { label: string; colour: string }> = {
  1: { label: 'Very Weak', colour: 'bg-red-500' },
  2: { label: 'Weak', colour: 'bg-orange-500' },
  3: { label: 'Fair', colour: 'bg-yellow-500' },
  4: { label: 'Good', colour: 'bg-blue-500' },
  5: { label: 'Strong', colour: 'bg-green-500' },
};

const stepMotion = {
  initial: { opacity: 0, x: 50 },
  animate: { opacity: 1, x: 0 },
  exit: { opacity: 0, x: -50 },
  transition: { duration: 0.3 },
};

const FIELD_CLASS =
  'w-full px-4 py-3 bg-white/10 border border-white/20 rounded-xl text-white placeholder-white/60 ' +
  'focus:outline-none focus:ring-2 focus:ring-purple-500 focus:border-transparent backdrop-blur-sm pr-12';

function CheckLine({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-center gap-3 text-white/90">
      <CircleCheckBig size={20} className="text-green-400 flex-shrink-0" />
      <span>{children}</span>
    </div>
  );
}

function ShieldTile({ gradient }: { gradient: string }) {
  return (
    <motion.div
      initial={{ scale: 0 }}
      animate={{ scale: 1 }}
      transition={{ delay: 0.2, type: 'spring', stiffness: 200 }}
      className={`w-20 h-20 mx-auto mb-6 flex items-center justify-center bg-gradient-to-br ${gradient} rounded-2xl`}
    >
      <Shield size={40} className="text-white" />
    </motion.div>
  );
}

interface SecretFieldProps {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  shown: boolean;
  onToggleShown: () => void;
}

// Not a form field of a login: the attributes keep the web view and
// password managers from offering to fill or save it.
function SecretField({ label, placeholder, value, onChange, shown, onToggleShown }: SecretFieldProps) {
  const id = `wizard-${label.toLowerCase().replace(/\s+/g, '-')}`;
  return (
    <div>
      <label htmlFor={id} className="block text-white/90 text-sm font-medium mb-2">
        {label}
      </label>
      <SecretInput
        id={id}
        value={value}
        onChange={onChange}
        shown={shown}
        onToggleShown={onToggleShown}
        toggleLabels={{ show: `Show ${label.toLowerCase()}`, hide: `Hide ${label.toLowerCase()}` }}
        toggleClassName="absolute right-3 top-1/2 transform -translate-y-1/2 text-white/60 hover:text-white"
        eyeSize={20}
        placeholder={placeholder}
        {...noAutofill}
        className={FIELD_CLASS}
      />
    </div>
  );
}

interface StepButtonsProps {
  className: string;
  onBack: () => void;
  onNext: () => void;
  // Disabled while the step is not filled in; busy while its work runs.
  nextDisabled?: boolean;
  nextBusy?: boolean;
  children: ReactNode;
}

function StepButtons({ className, onBack, onNext, nextDisabled, nextBusy = false, children }: StepButtonsProps) {
  return (
    <div className={className}>
      <motion.button type="button" {...press} onClick={onBack} className="btn-secondary flex-1">
        Back
      </motion.button>
      <motion.button
        type="button"
        {...press}
        {...busyButton(nextBusy, onNext)}
        disabled={nextDisabled}
        className="btn-primary flex-1 disabled:opacity-50 disabled:cursor-not-allowed aria-disabled:opacity-50 aria-disabled:cursor-not-allowed"
      >
        {children}
      </motion.button>
    </div>
  );
}

function StrengthMeter({ password }: { password: string }) {
  const score = getPasswordStrength(password);
  const level = STRENGTH_LEVELS[score];
  return (
    <div className="mt-3" data-testid="strength-meter">
      <div className="flex gap-1">
        {[1, 2, 3, 4, 5].map((bar) => (
          <div key={bar} className={`h-2 flex-1 rounded-full ${bar <= score ? level.colour : 'bg-gray-600'}`} />
        ))}
      </div>
      <p className="text-sm text-white/70 mt-2">{`Strength: ${level?.label}`}</p>
    </div>
  );
}

function MatchLine({ matches }: { matches: boolean }) {
  return matches ? (
    <div className="flex items-center gap-2 mt-2 text-green-400">
      <CircleCheckBig size={16} />
      <span className="text-sm">Passwords match</span>
    </div>
  ) : (
    <div className="flex items-center gap-2 mt-2 text-red-400">
      <CircleAlert size={16} />
      <span className="text-sm">Passwords do not match</span>
    </div>
  );
}

export function SetupWizard() {
  const initializeVault = useVaultStore((s) => s.initializeVault);
  const addNotification = useNotificationStore((s) => s.addNotification);

  const [step, setStep] = useState<Step>('welcome');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [confirmationShown, setConfirmationShown] = useState(false);
  const [creating, setCreating] = useState(false);

  const canContinue = password.length >= MIN_PASSWORD_LENGTH && confirmation === password;

  const createVault = async () => {
    if (creating) return;
    setCreating(true);
    try {
      await initializeVault(password);
      addNotification({
        type: 'success',
        title: 'Vault created successfully',
        message: 'Your secure vault is ready to use',
      });
    } catch {
      addNotification({ type: 'error', title: 'Setup failed', message: 'Failed to create vault. Please try again.' });
    } finally {
      setCreating(false);
    }
  };

  return (
    <AuthScreenFrame>
      <AnimatePresence mode="wait">
        {step === 'welcome' && (
          <motion.div key="welcome" {...stepMotion} className="glass rounded-3xl p-8 text-center">
            <ShieldTile gradient="from-purple-500 to-blue-500" />
            <h1 className="text-3xl font-bold text-white mb-4 text-shadow-lg">Welcome to Velloran Vault</h1>
            <p className="text-white/80 mb-8 leading-relaxed">
              Your personal secure vault for notes, passwords, and documents. Everything is encrypted locally with
              military-grade security.
            </p>
            <div className="space-y-3 mb-8 text-left">
              <CheckLine>AES-256 encryption</CheckLine>
              <CheckLine>Zero-knowledge architecture</CheckLine>
              <CheckLine>100% offline operation</CheckLine>
            </div>
            <motion.button type="button" {...press} onClick={() => setStep('password')} className="btn-primary w-full">
              Get Started
            </motion.button>
          </motion.div>
        )}

        {step === 'password' && (
          <motion.div key="password" {...stepMotion} className="glass rounded-3xl p-8">
            <div className="text-center mb-8">
              <Lock size={48} className="text-white mx-auto mb-4" />
              <h2 className="text-2xl font-bold text-white mb-2">Create Master Password</h2>
              <p className="text-white/70">This will encrypt all your data. Choose wisely!</p>
            </div>
            <div className="space-y-6">
              <div>
                <SecretField
                  label="Master Password"
                  placeholder="Enter your master password"
                  value={password}
                  onChange={setPassword}
                  shown={passwordShown}
                  onToggleShown={() => setPasswordShown((v) => !v)}
                />
                {password !== '' && <StrengthMeter password={password} />}
              </div>
              <div>
                <SecretField
                  label="Confirm Password"
                  placeholder="Confirm your master password"
                  value={confirmation}
                  onChange={setConfirmation}
                  shown={confirmationShown}
                  onToggleShown={() => setConfirmationShown((v) => !v)}
                />
                {confirmation !== '' && <MatchLine matches={confirmation === password} />}
              </div>
            </div>
            <StepButtons
              className="flex gap-4 mt-8"
              onBack={() => setStep('welcome')}
              onNext={() => setStep('confirm')}
              nextDisabled={!canContinue}
            >
              Continue
            </StepButtons>
          </motion.div>
        )}

        {step === 'confirm' && (
          <motion.div key="confirm" {...stepMotion} className="glass rounded-3xl p-8 text-center">
            <ShieldTile gradient="from-green-500 to-emerald-500" />
            <h2 className="text-2xl font-bold text-white mb-4">Ready to Secure Your Data</h2>
            <div className="bg-white/5 rounded-2xl p-6 mb-8">
              <h3 className="text-lg font-semibold text-white mb-4">Security Summary</h3>
              <div className="space-y-3 text-left">
                <CheckLine>AES-256 encryption enabled</CheckLine>
                <CheckLine>PBKDF2-SHA256 key derivation</CheckLine>
                <CheckLine>Zero-knowledge architecture</CheckLine>
                <CheckLine>Local database encrypted</CheckLine>
              </div>
            </div>
            <StepButtons
              className="flex gap-4"
              onBack={() => setStep('password')}
              onNext={createVault}
              nextBusy={creating}
            >
              {creating ? 'Creating Vault...' : 'Create Vault'}
            </StepButtons>
          </motion.div>
        )}
      </AnimatePresence>
    </AuthScreenFrame>
  );
}
