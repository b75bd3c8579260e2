import { AnimatePresence } from 'framer-motion';
import { useNotificationStore } from '../stores/notificationStore';
import { NotificationToast } from './NotificationToast';

// On the title bar's layer and after it, so toasts cover its buttons while
// they show. Records that leave the list finish their exit animation first.
export function NotificationContainer() {
  const notifications = useNotificationStore((s) => s.notifications);
  return (
    <div className="fixed top-4 right-4 z-50 space-y-2">
      <AnimatePresence>
        {notifications.map((n) => (
          <NotificationToast key={n.id} notification={n} />
        ))}
      </AnimatePresence>
    </div>
  );
}
