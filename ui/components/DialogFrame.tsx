import { motion } from 'framer-motion';
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { dialogStyles } from '../lib/dialogStyles';

interface DialogFrameProps {
  onClose: () => void;
  panelClassName: string;
  children: ReactNode;
  label?: string;
}

// The darkened backdrop with its centred panel. A click on the backdrop
// closes; clicks inside the panel stay there. The owner unmounts the frame
// to close it, so there is no exit animation. It is drawn into the body: a
// blurred or moving ancestor would otherwise pin the "fixed" backdrop to
// itself instead of the window.
export function DialogFrame({ onClose, panelClassName, children, label }: DialogFrameProps) {
  return createPortal(
    <motion.div
      className={dialogStyles.backdrop}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      onClick={onClose}
      data-testid="dialog-backdrop"
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={panelClassName}
        initial={{ opacity: 0, scale: 0.9, y: 20 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ type: 'spring', stiffness: 300, damping: 30 }}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </motion.div>
    </motion.div>,
    document.body,
  );
}
