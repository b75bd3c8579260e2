import { motion } from 'framer-motion';
import { ArrowLeft, Download, Info, Shield, User } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { PageBackground } from '../components/PageBackground';
import { TabButtons, type TabChoice } from '../components/TabButtons';
import { type BackupForms, useBackupForms } from '../hooks/useBackupForms';
import { AboutTab } from './settings/AboutTab';
import { BackupTab } from './settings/BackupTab';
import { GeneralTab } from './settings/GeneralTab';
import { SecurityTab } from './settings/SecurityTab';
import { heading } from './settings/SettingsParts';
import { dropIn, press, rise } from '../lib/motion';

export { autoLockOptions } from './settings/GeneralTab';

type SettingsTab = 'general' | 'security' | 'backup' | 'about';

const settingsTabs: TabChoice<SettingsTab>[] = [
  { id: 'general', label: 'General', icon: User },
  { id: 'security', label: 'Security', icon: Shield },
  { id: 'backup', label: 'Backup', icon: Download },
  { id: 'about', label: 'About', icon: Info },
];

const content: Record<SettingsTab, (forms: BackupForms) => ReactNode> = {
  general: () => <GeneralTab />,
  security: () => <SecurityTab />,
  backup: (forms) => <BackupTab forms={forms} />,
  about: () => <AboutTab />,
};

export function SettingsPage({ onBack }: { onBack: () => void }) {
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('general');
  const backupForms = useBackupForms();

  return (
    <PageBackground>
      <motion.div {...dropIn} className="flex items-center justify-between p-6 pt-16">
        <div className="flex items-center space-x-4">
          <motion.button
            type="button"
            aria-label="Back"
            {...press}
            onClick={onBack}
            className="p-2 rounded-lg transition-colors duration-200 bg-pane text-slate-700 dark:hover:bg-white/20 dark:text-white"
          >
            <ArrowLeft size={20} />
          </motion.button>
          <h1 className={'text-2xl font-bold ' + heading}>Settings</h1>
        </div>
      </motion.div>
      <div className="px-6 pb-6">
        <div className="max-w-4xl mx-auto">
          <motion.div {...rise(0.1)} role="tablist" className="flex p-1 rounded-xl mb-8 backdrop-blur-sm bg-pane">
            <TabButtons
              tabs={settingsTabs}
              selected={settingsTab}
              onSelect={setSettingsTab}
              iconProps={{ size: 16 }}
              tabClassName={(active) =>
                'flex-1 flex items-center justify-center space-x-2 px-4 py-3 rounded-lg transition-all duration-200 ' +
                (active
                  ? 'bg-accent text-white shadow-lg'
                  : 'text-gray-700 hover:text-gray-900 hover:bg-white/40 dark:text-white/70 dark:hover:text-white dark:hover:bg-white/10')
              }
            />
          </motion.div>
          <motion.div
            key={settingsTab}
            initial={{ opacity: 0, x: 20 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.2 }}
            className="rounded-2xl p-8 backdrop-blur-sm border bg-pane border-glass-edge"
          >
            {content[settingsTab](backupForms)}
          </motion.div>
        </div>
      </div>
    </PageBackground>
  );
}
