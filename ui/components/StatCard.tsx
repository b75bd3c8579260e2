import { motion } from 'framer-motion';
import type { LucideIcon } from 'lucide-react';
import { memo } from 'react';
import { useThemeStore } from '../stores/themeStore';

interface StatCardProps {
  title: string;
  value: number;
  icon: LucideIcon;
  color: string;
}

// Memoised: its props are plain values, and the dashboard re-renders on
// every keystroke in the search box.
export const StatCard = memo(function StatCard({ title, value, icon: Icon, color }: StatCardProps) {
  const isDark = useThemeStore((s) => s.isDark);
  return (
    <motion.div
      whileHover={{ scale: 1.02, y: -2 }}
      className={
        'p-6 shadow-lg rounded-2xl backdrop-blur-xl border ' +
        (isDark ? 'bg-white/10 border-white/20' : 'bg-sky-200/30 border-sky-300/50')
      }
      data-testid="stat-card"
    >
      <div className="flex items-center justify-between">
        <div>
          <p className={'text-sm font-medium ' + (isDark ? 'text-gray-300' : 'text-gray-600')}>{title}</p>
          <p className={'text-3xl font-bold ' + (isDark ? 'text-white' : 'text-gray-900')}>{value.toLocaleString()}</p>
        </div>
        <div className={'w-12 h-12 rounded-xl bg-gradient-to-r ' + color + ' flex items-center justify-center'}>
          <Icon className="w-6 h-6 text-white" />
        </div>
      </div>
    </motion.div>
  );
});
