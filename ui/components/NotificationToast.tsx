import { motion } from 'framer-motion';
import { CircleCheckBig, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import type { Notification } from '../stores/notificationStore';
import { useNotificationStore } from '../stores/notificationStore';

interface ToastLook {
  icon: LucideIcon;
  iconColour: string;
  box: string;
}

// A toast may land over any part of the page, bright buttons included; its
// dark tint is deep enough that the text stays legible over all of them.
const LOOKS: Record<string, ToastLook> = {
  success: {
    icon: CircleCheckBig,
    iconColour: 'text-green-500',
    box: 'bg-green-50 border-green-200 dark:bg-green-950/80 dark:border-green-500/30',
  },
  error: {
    icon: CircleX,
    iconColour: 'text-red-500',
    box: 'bg-red-50 border-red-200 dark:bg-red-950/80 dark:border-red-500/30',
  },
  warning: {
    icon: TriangleAlert,
    iconColour: 'text-yellow-500',
    box: 'bg-yellow-50 border-yellow-200 dark:bg-yellow-950/80 dark:border-yellow-500/30',
  },
  info: {
    icon: Info,
    iconColour: 'text-blue-500',
    box: 'bg-blue-50 border-blue-200 dark:bg-blue-950/80 dark:border-blue-500/30',
  },
};

const OFF_SCREEN = { opacity: 0, x: 300, scale: 0.8 };

export function NotificationToast({ notification }: { notification: Notification }) {
  const removeNotification = useNotificationStore((s) => s.removeNotification);
  // Types from outside the known four are drawn as information.
  const tone = Object.hasOwn(LOOKS, notification.type) ? notification.type : 'info';
  const look = LOOKS[tone];
  const Icon = look.icon;

  return (
    <motion.div
      role={notification.type === 'error' ? 'alert' : 'status'}
      initial={OFF_SCREEN}
      animate={{ opacity: 1, x: 0, scale: 1 }}
      exit={OFF_SCREEN}
      transition={{ type: 'spring', stiffness: 300, damping: 30 }}
      data-tone={tone}
      className={`toast-glass max-w-sm w-full border rounded-xl p-4 shadow-lg backdrop-blur-sm ${look.box}`}
    >
      <div className="flex items-start gap-3">
        <Icon size={20} className={`flex-shrink-0 ${look.iconColour}`} />
        <div className="flex-1 min-w-0">
          <p className="text-sm font-semibold text-gray-900 dark:text-white">{notification.title}</p>
          <p className="text-sm mt-1 break-words text-gray-600 dark:text-gray-300">{notification.message}</p>
        </div>
        <button
          type="button"
          aria-label="Close notification"
          onClick={() => removeNotification(notification.id)}
          className="p-1 rounded-lg transition-colors text-gray-500 hover:text-gray-700 hover:bg-gray-100 dark:text-gray-400 dark:hover:text-white dark:hover:bg-white/10"
        >
          <X size={16} />
        </button>
      </div>
    </motion.div>
  );
}
