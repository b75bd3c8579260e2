import { motion } from 'framer-motion';
import type { LucideIcon } from 'lucide-react';
import { memo } from 'react';

interface StatCardProps {
  title: string;
  // Not known yet: the card keeps its height with a blank line.
  value: number | undefined;
  icon: LucideIcon;
  color: string;
}

// Memoised: its props are plain values, and the dashboard re-renders on
// every keystroke in the search box. No backdrop blur: the card lies on the
// page's gradient, which a blur leaves as it is.
export const StatCard = memo(function StatCard({ title, value, icon: Icon, color }: StatCardProps) {
  return (
    <motion.div
      whileHover={{ scale: 1.02, y: -2 }}
      className="p-6 shadow-lg rounded-2xl border bg-glass border-glass-edge"
      data-testid="stat-card"
    >
      <div className="flex items-center justify-between">
        <div>
          <p className="text-sm font-medium text-ink-soft">{title}</p>
          <p className="text-3xl font-bold text-ink">{value === undefined ? '\u00a0' : value.toLocaleString()}</p>
        </div>
        <div className={'w-12 h-12 rounded-xl bg-gradient-to-r ' + color + ' flex items-center justify-center'}>
          <Icon className="w-6 h-6 text-white" />
        </div>
      </div>
    </motion.div>
  );
});
