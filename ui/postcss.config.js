import autoprefixer from 'autoprefixer';
import tailwindcss from 'tailwindcss';
import { idleResets } from './postcss/idleResets.js';

export default {
  plugins: [tailwindcss, autoprefixer, idleResets],
};
