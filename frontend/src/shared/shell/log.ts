import { invoke } from './core';
import { listen, type Unlisten } from './event';

export const LOG_LEVEL = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevel = (typeof LOG_LEVEL)[keyof typeof LOG_LEVEL];

export const LOG_EVENT = 'log://log';

export interface LogRecord {
	message: string;
	level: number;
}

export function log(level: LogLevel, message: string): Promise<void> {
	return invoke('plugin:log|log', { level, message, location: window.location.href });
}

export const trace = (message: string) => log(LOG_LEVEL.trace, message);
export const debug = (message: string) => log(LOG_LEVEL.debug, message);
export const info = (message: string) => log(LOG_LEVEL.info, message);
export const warn = (message: string) => log(LOG_LEVEL.warn, message);
export const error = (message: string) => log(LOG_LEVEL.error, message);

// CSI sequences (colours, cursor moves) and OSC sequences ended by BEL, as terminals write them.
const ANSI_ESCAPE = new RegExp(
	'[\\u001B\\u009B][[\\]()#;?]*(?:' +
		'(?:(?:;[-a-zA-Z\\d/#&.:=?%@~_]+)*|[a-zA-Z\\d]+(?:;[-a-zA-Z\\d/#&.:=?%@~_]*)*)?\\u0007' +
		'|(?:\\d{1,4}(?:;\\d{0,4})*)?[\\dA-PR-TZcf-ntqry=><~]' +
		')',
	'g'
);

export function strip_ansi(text: string): string {
	return text.replace(ANSI_ESCAPE, '');
}

const CONSOLE_BY_LEVEL: Record<number, 'log' | 'debug' | 'info' | 'warn' | 'error'> = {
	[LOG_LEVEL.trace]: 'log',
	[LOG_LEVEL.debug]: 'debug',
	[LOG_LEVEL.info]: 'info',
	[LOG_LEVEL.warn]: 'warn',
	[LOG_LEVEL.error]: 'error'
};

/** Prints every record of the back-end logger that reaches this page to the console. */
export function attach_console(): Promise<Unlisten> {
	return listen<LogRecord>(LOG_EVENT, ({ payload }) => {
		const method = CONSOLE_BY_LEVEL[payload.level] ?? 'log';
		console[method](strip_ansi(payload.message));
	});
}
