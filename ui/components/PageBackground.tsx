import { useLayoutEffect, useRef, type ReactNode } from 'react';

// The gradient behind the dashboard and the settings page. The two pages
// share the shell's scrolling area; each one opens at its top instead of
// where the other was left.
export function PageBackground({ children }: { children: ReactNode }) {
  const pageRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => pageRef.current?.scrollIntoView?.({ block: 'start' }), []);
  return (
    <div
      ref={pageRef}
      className={
        'w-full min-h-screen transition-colors duration-300 bg-gradient-to-br from-gray-100 via-blue-50 to-gray-100 ' +
        'dark:from-slate-900 dark:via-purple-900 dark:to-slate-900'
      }
    >
      {children}
    </div>
  );
}
