// Keyboard focus rings at 3:1 on every screen and dialog, in the light theme;
// each theme is a file of its own, so that the two run side by side.
import { focusRingTest } from './focus_ring.mjs';

focusRingTest('light');
