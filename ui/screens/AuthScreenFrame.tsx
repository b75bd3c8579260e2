import { motion } from 'framer-motion';
import type { ReactNode } from 'react';

// The full-window backdrop and the zoom-in column that the unlock and
// first-run screens open with.
export function AuthScreenFrame({ children }: { children: ReactNode }) {
  return (
    <div className="w-full h-screen flex items-center justify-center p-4 gradient-bg dark:gradient-bg-dark">
      <motion.div
        initial={{ opacity: 0, scale: 0.9 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.5 }}
        className="w-full max-w-md"
      >
        {children}
      </motion.div>
    </div>
  );
}
