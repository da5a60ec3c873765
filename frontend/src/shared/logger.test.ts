import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { format_log_line } from './logger';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';

describe('format_log_line', () => {
	it.each([
		['scope and no details', 'vault_service', 'Ready', undefined, '[vault_service] Ready'],
		['the empty scope', '', 'Ready', undefined, 'Ready'],
		['empty details', 'app', 'Ready', {}, '[app] Ready '],
		[
			'an error detail among others',
			'vault_service',
			'Open vault failed',
			{ path: '/a', error: new Error('denied') },
			'[vault_service] Open vault failed path=/a denied'
		],
		['an error detail that is text', 'app', 'Failed', { error: 'plain' }, '[app] Failed plain'],
		['an error detail that is no error', 'app', 'Failed', { error: 42 }, '[app] Failed Unknown error'],
		[
			'null, undefined, numbers and objects',
			's',
			'm',
			{ a: null, b: undefined, c: 3, d: { x: 1 }, e: [1, 2] },
			'[s] m a=null b=undefined c=3 d=[object Object] e=1,2'
		]
	])('with %s', (_, scope, message, details, expected) => {
		expect(format_log_line(scope, message, details)).toBe(expected);
	});
});

// The sink is created once per page, so each case loads a fresh copy of the module.
async function fresh_logger() {
	vi.resetModules();
	return (await import('./logger')).create_logger;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('log sink', () => {
	let bridge: FakeBridge | undefined;
	beforeEach(() => {
		for (const method of ['error', 'warn', 'info', 'debug'] as const) {
			vi.spyOn(console, method).mockImplementation(() => {});
		}
	});
	afterEach(() => {
		bridge?.uninstall();
		bridge = undefined;
		vi.restoreAllMocks();
	});

	it('writes to the console outside the shell, asynchronously', async () => {
		const log = (await fresh_logger())('app');
		log.warn('careful', { n: 1 });
		log.from_error('broke', new Error('boom'));
		expect(console.warn).not.toHaveBeenCalled();
		await settle();
		expect(console.warn).toHaveBeenCalledWith('[app] careful n=1');
		expect(console.error).toHaveBeenCalledWith('[app] broke boom');
	});

	it('attaches the console first inside the shell, then sends lines in order', async () => {
		bridge = install_fake_bridge();
		const order: string[] = [];
		const internals = window.__FENNOWICK_INTERNALS__!;
		const listen = internals.listen;
		internals.listen = (event, handler) => {
			order.push(`listen ${event}`);
			return listen(event, handler);
		};
		bridge.answer('plugin:log|log', (payload) => {
			const { level, message } = payload as { level: number; message: string };
			order.push(`${level} ${message}`);
			return null;
		});
		const create_logger = await fresh_logger();
		const a = create_logger('a');
		const b = create_logger('b');
		a.info('one');
		b.debug('two');
		a.error('three');
		await settle();
		expect(order).toEqual(['listen log://log', '3 [a] one', '2 [b] two', '5 [a] three']);
		expect(console.info).not.toHaveBeenCalled();
	});

	it('tries again on the next line when the shell refuses the sink', async () => {
		bridge = install_fake_bridge();
		let refuse = true;
		const listen = window.__FENNOWICK_INTERNALS__!.listen;
		window.__FENNOWICK_INTERNALS__!.listen = (event, handler) =>
			refuse ? Promise.reject('not allowed') : listen(event, handler);
		const log = (await fresh_logger())('app');
		log.info('lost');
		await settle();
		refuse = false;
		log.info('kept');
		await settle();
		const sent = bridge.calls.filter((call) => call.command === 'plugin:log|log');
		expect(sent.map((call) => (call.payload as { message: string }).message)).toEqual(['[app] kept']);
	});

	it('never throws, also for details that cannot become text', async () => {
		const log = (await fresh_logger())('app');
		expect(() => log.info('odd', { bare: Object.create(null) })).not.toThrow();
		await settle();
		expect(console.info).not.toHaveBeenCalled();
	});
});
