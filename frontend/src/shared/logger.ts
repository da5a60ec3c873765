import { attach_console, debug, error, info, warn } from './shell';
import { error_text } from './errors';
import { detect_platform } from './platform';

export type LogLevel = 'error' | 'warn' | 'info' | 'debug';
export type LogDetails = Record<string, unknown>;

export interface Logger {
	error(message: string, details?: LogDetails): void;
	warn(message: string, details?: LogDetails): void;
	info(message: string, details?: LogDetails): void;
	debug(message: string, details?: LogDetails): void;
	from_error(message: string, failure: unknown): void;
}

type LogSink = Record<LogLevel, (line: string) => void>;

export function format_log_line(scope: string, message: string, details?: LogDetails): string {
	const head = scope === '' ? '' : `[${scope}] `;
	if (details === undefined) return head + message;
	const parts = Object.entries(details).map(([key, value]) =>
		key === 'error' ? error_text(value) : `${key}=${String(value)}`
	);
	return `${head}${message} ${parts.join(' ')}`;
}

function console_sink(): LogSink {
	return {
		error: (line) => console.error(line),
		warn: (line) => console.warn(line),
		info: (line) => console.info(line),
		debug: (line) => console.debug(line)
	};
}

async function shell_sink(): Promise<LogSink> {
	// Back-end records reach this page's console from here on, before our own lines go out.
	await attach_console();
	const quietly = (send: (line: string) => Promise<void>) => (line: string) => {
		send(line).catch(() => {});
	};
	return { error: quietly(error), warn: quietly(warn), info: quietly(info), debug: quietly(debug) };
}

let sink: Promise<LogSink> | null = null;

function page_sink(): Promise<LogSink> {
	if (sink === null) {
		const created = detect_platform().is_desktop_shell ? shell_sink() : Promise.resolve(console_sink());
		sink = created;
		// A sink that could not be set up is tried again by the next line.
		created.catch(() => {
			if (sink === created) sink = null;
		});
	}
	return sink;
}

function write(level: LogLevel, line: string): void {
	page_sink().then(
		(target) => {
			try {
				target[level](line);
			} catch {
				// The logger never reports its own failure.
			}
		},
		() => {}
	);
}

export function create_logger(scope: string): Logger {
	const at =
		(level: LogLevel) =>
		(message: string, details?: LogDetails): void => {
			let line: string;
			try {
				line = format_log_line(scope, message, details);
			} catch {
				return;
			}
			write(level, line);
		};
	const error_level = at('error');
	return {
		error: error_level,
		warn: at('warn'),
		info: at('info'),
		debug: at('debug'),
		from_error: (message, failure) => error_level(message, { error: failure })
	};
}
