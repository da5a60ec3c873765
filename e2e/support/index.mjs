export { App } from './app.mjs';
export { APP_IDENTIFIER, E2E_DIR, Sandbox, binaryPath, requireDisplay, sandboxFor, startApp } from './sandbox.mjs';
export { childrenOf, freePort, isAlive, procStat, sleep, waitUntil } from './processes.mjs';
export { chord } from './keys.mjs';
