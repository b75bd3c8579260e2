import { motion } from 'framer-motion';
import { CircleCheckBig, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import type { Notification } from '../stores/notificationStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useThemeStore } from '../stores/themeStore';

interface ToastLook {
  icon: LucideIcon;
  iconColour: string;
  dark: string;
  light: string;
}

const LOOKS: Record<string, ToastLook> = {
  success: { icon: CircleCheckBig, iconColour: 'text-green-500', dark: 'bg-green-500/20 border-green-500/30', light: 'bg-green-50 border-green-200' },
  error: { icon: CircleX, iconColour: 'text-red-500', dark: 'bg-red-500/20 border-red-500/30', light: 'bg-red-50 border-red-200' },
  warning: { icon: TriangleAlert, iconColour: 'text-yellow-500', dark: 'bg-yellow-500/20 border-yellow-500/30', light: 'bg-yellow-50 border-yellow-200' },
  info: { icon: Info, iconColour: 'text-blue-500', dark: 'bg-blue-500/20 border-blue-500/30', light: 'bg-blue-50 border-blue-200' },
};

const OFF_SCREEN = { opacity: 0, x: 300, scale: 0.8 };

export function NotificationToast({ notification }: { notification: Notification }) {
  const isDark = useThemeStore((s) => s.isDark);
  const removeNotification = useNotificationStore((s) => s.removeNotification);
  // Types from outside the known four are drawn as information.
  const look = Object.hasOwn(LOOKS, notification.type) ? LOOKS[notification.type] : LOOKS.info;
  const Icon = look.icon;

  return (
    <motion.div
      role={notification.type === 'error' ? 'alert' : 'status'}
      initial={OFF_SCREEN}
      animate={{ opacity: 1, x: 0, scale: 1 }}
      exit={OFF_SCREEN}
      transition={{ type: 'spring', stiffness: 300, damping: 30 }}
      className={`max-w-sm w-full border rounded-xl p-4 shadow-lg backdrop-blur-sm ${isDark ? look.dark : look.light}`}
    >
      <div className="flex items-start gap-3">
        <Icon size={20} className={`flex-shrink-0 ${look.iconColour}`} />
        <div className="flex-1 min-w-0">
          <p className={`text-sm font-semibold ${isDark ? 'text-white' : 'text-gray-900'}`}>{notification.title}</p>
          <p className={`text-sm mt-1 break-words ${isDark ? 'text-gray-300' : 'text-gray-600'}`}>{notification.message}</p>
        </div>
        <button
          type="button"
          aria-label="Close notification"
          onClick={() => removeNotification(notification.id)}
          className={`p-1 rounded-lg transition-colors ${
            isDark ? 'text-gray-400 hover:text-white hover:bg-white/10' : 'text-gray-500 hover:text-gray-700 hover:bg-gray-100'
          }`}
        >
          <X size={16} />
        </button>
      </div>
    </motion.div>
  );
}
