// The processes the tests start and look at: the drivers still running
// (killed if the test process ends without quitting them), /proc readers,
// and a free port for a driver.
import { readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';

// Drivers still running; killed if the test process ends without quitting
// them (a failed assertion before quit, a timeout's SIGTERM).
const liveDrivers = new Set();
export const trackDriver = (driverProcess) => {
  liveDrivers.add(driverProcess);
  driverProcess.once('exit', () => liveDrivers.delete(driverProcess));
};
const killLiveDrivers = () => {
  for (const driverProcess of liveDrivers) driverProcess.kill('SIGKILL');
};
process.on('exit', killLiveDrivers);
for (const [signal, code] of [
  ['SIGINT', 130],
  ['SIGTERM', 143],
]) {
  process.once(signal, () => {
    killLiveDrivers();
    process.exit(code);
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes of the system, and the fields of one's /proc stat line after
// its command name (state, parent, ...; field 3 of proc(5) comes first).
export const livePids = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name));
export const statFields = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  // The command name in parentheses may hold spaces; the fields follow it.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
};
export const isRunning = (pid) => {
  try {
    return statFields(pid)[0] !== 'Z';
  } catch {
    return false;
  }
};
// What `parent` started and is still running.
export function runningChildren(parent) {
  return livePids().filter((pid) => {
    try {
      return statFields(pid)[1] === String(parent) && isRunning(pid);
    } catch {
      return false; // gone meanwhile
    }
  });
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
