import { motion } from 'framer-motion';
import type { ReactNode } from 'react';

// The full-window backdrop and the zoom-in column that the unlock and
// first-run screens open with. The column is centred below the title bar
// while it fits; in a window too low for it, it starts below the bar and
// the backdrop grows, so that the shell's area scrolls to the rest.
export function AuthScreenFrame({ children }: { children: ReactNode }) {
  return (
    <div className="w-full flex flex-col items-center px-4 pt-16 pb-4 gradient-bg dark:gradient-bg-dark">
      <motion.div
        initial={{ opacity: 0, scale: 0.9 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.5 }}
        className="w-full max-w-md my-auto"
      >
        {children}
      </motion.div>
    </div>
  );
}
