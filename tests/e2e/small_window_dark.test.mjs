// Every screen and dialog whole at 800 x 600, in the dark theme; each theme
// is a file of its own, so that the two run side by side.
import { smallWindowTest } from './small_window.mjs';

smallWindowTest('dark');
