import '@testing-library/jest-dom/vitest';
import { MotionGlobalConfig } from 'framer-motion';

// Screens change at once instead of after their animations; what the tests
// check is what shows, not how it moves.
MotionGlobalConfig.skipAnimations = true;
