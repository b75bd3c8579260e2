import { useThemeStore } from '../../stores/themeStore';
import { card, heading } from './SettingsParts';

const privacyLines = [
  'All data is encrypted locally using AES-256 encryption',
  "Zero data collection - we don't access your information",
  'Fully offline operation - no internet required',
  'Your data never leaves your device',
];

const aboutText = 'text-sm leading-relaxed text-gray-600 dark:text-white/70';

export function AboutTab() {
  // Each theme has its own logo artwork.
  const isDark = useThemeStore((s) => s.isDark);
  return (
    <div className="space-y-6">
      <div className="flex items-center space-x-6">
        <img src={isDark ? '/logo-bg.png' : '/logo.png'} alt="Velloran Vault" className="w-28 h-28 rounded-xl" />
        <div>
          <h2 className={'text-2xl font-bold ' + heading}>Velloran Vault</h2>
          <p className="text-lg text-gray-600 dark:text-white/80">Version 0.1.0</p>
        </div>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>About Velloran Vault</h3>
        <p className={aboutText}>
          Velloran Vault is a secure, offline-first home for your notes, passwords and documents. Everything is
          encrypted on your own device, so your data stays private and under your control.
        </p>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>Privacy &amp; Security</h3>
        <ul className="space-y-2">
          {privacyLines.map((line) => (
            <li key={line} className={'flex items-start space-x-2 ' + aboutText}>
              <span className="text-green-800 dark:text-green-300 mt-1">✓</span>
              <span>{line}</span>
            </li>
          ))}
        </ul>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>Developed by Velloran</h3>
        <p className={aboutText}>
          Velloran builds secure, privacy-focused applications that keep people in charge of their own information. We
          believe good security should be simple to use and never require handing your data to anyone else.
        </p>
      </div>
    </div>
  );
}
