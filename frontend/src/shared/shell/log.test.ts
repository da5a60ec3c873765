import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';
import { LOG_EVENT, attach_console, debug, error, info, log, strip_ansi, trace, warn } from './log';

describe('log', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => {
		bridge.uninstall();
		vi.restoreAllMocks();
	});

	it('sends each level with the page location', async () => {
		await Promise.all([trace('t'), debug('d'), info('i'), warn('w'), error('e'), log(3, 'x')]);
		const location = window.location.href;
		expect(bridge.calls.map((call) => [call.command, call.payload])).toEqual(
			[
				[1, 't'],
				[2, 'd'],
				[3, 'i'],
				[4, 'w'],
				[5, 'e'],
				[3, 'x']
			].map(([level, message]) => ['plugin:log|log', { level, message, location }])
		);
	});

	it.each([
		[1, 'log'],
		[2, 'debug'],
		[3, 'info'],
		[4, 'warn'],
		[5, 'error'],
		[0, 'log'],
		[9, 'log']
	] as const)('prints a level %i record with console.%s', async (level, method) => {
		const methods = ['log', 'debug', 'info', 'warn', 'error'] as const;
		const spies = Object.fromEntries(
			methods.map((name) => [name, vi.spyOn(console, name).mockImplementation(() => {})])
		);
		await attach_console();
		bridge.emit(LOG_EVENT, { level, message: '\u001b[32mINFO\u001b[0m ready' });
		for (const name of methods) {
			expect(spies[name]).toHaveBeenCalledTimes(name === method ? 1 : 0);
		}
		expect(spies[method]).toHaveBeenCalledWith('INFO ready');
	});

	it('stops printing once detached', async () => {
		const spy = vi.spyOn(console, 'info').mockImplementation(() => {});
		const detach = await attach_console();
		detach();
		bridge.emit(LOG_EVENT, { level: 3, message: 'late' });
		expect(spy).not.toHaveBeenCalled();
	});
});

describe('strip_ansi', () => {
	it.each([
		['colour and reset', '\u001b[1;31mERROR\u001b[0m failed', 'ERROR failed'],
		['256 colours', '\u001b[38;5;208mwarn\u001b[39m', 'warn'],
		['cursor and erase', 'a\u001b[2K\u001b[1Gb', 'ab'],
		['OSC hyperlink', '\u001b]8;;https://x.test\u0007link\u001b]8;;\u0007', 'link'],
		['8-bit CSI', '\u009b31mred', 'red'],
		['plain text with brackets and digits', '[2024-01-01][10:00:00][INFO] 42 m', '[2024-01-01][10:00:00][INFO] 42 m']
	])('%s', (_name, input, expected) => {
		expect(strip_ansi(input)).toBe(expected);
	});
});
