// Motion settings that several screens share.

// A button that grows under the pointer and gives way when pressed.
export const press = { whileHover: { scale: 1.05 }, whileTap: { scale: 0.95 } };

// Drops into place from a little above (a page's header).
export const dropIn = { initial: { opacity: 0, y: -20 }, animate: { opacity: 1, y: 0 } };

// Rises into place from a little below, after the given delay in seconds.
export const rise = (delay: number) => ({
  initial: { opacity: 0, y: 20 },
  animate: { opacity: 1, y: 0 },
  transition: { delay },
});
