import { AnimatePresence } from 'framer-motion';
import { useNotificationStore } from '../stores/notificationStore';
import { NotificationToast } from './NotificationToast';

// Above everything else, the title bar and the dialogs' backdrops included
// (dialogs are drawn into the body after the page, so an equal layer would
// put their backdrop over the toasts). Records that leave the list finish
// their exit animation first.
export function NotificationContainer() {
  const notifications = useNotificationStore((s) => s.notifications);
  return (
    <div className="fixed top-4 right-4 z-[60] space-y-2">
      <AnimatePresence>
        {notifications.map((n) => (
          <NotificationToast key={n.id} notification={n} />
        ))}
      </AnimatePresence>
    </div>
  );
}
