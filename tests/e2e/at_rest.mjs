// The wait for the page to come to rest lives with the harness's other page
// waits; this name stays for the files that import it from here.
export { waitForRest } from './page_waits.mjs';
