import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { current_label, encode_args_header, invoke, invoke_raw, is_desktop_shell } from './core';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';

describe('outside the shell', () => {
	it('is not the desktop shell and refuses to invoke', async () => {
		expect(is_desktop_shell()).toBe(false);
		await expect(invoke('show_window')).rejects.toThrow('bridge is not available');
		expect(() => current_label()).toThrow();
	});

	it('recognises the shell by either global', () => {
		Object.defineProperty(window, '__FENNOWICK__', { value: { version: '0.6.2' }, configurable: true });
		try {
			expect(is_desktop_shell()).toBe(true);
		} finally {
			delete window.__FENNOWICK__;
		}
	});
});

describe('inside the shell', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w2');
	});
	afterEach(() => bridge.uninstall());

	it('reports the window label', () => {
		expect(is_desktop_shell()).toBe(true);
		expect(current_label()).toBe('w2');
	});

	it('passes command and arguments and returns the answer', async () => {
		bridge.answer('read_note', (payload) => ({ echoed: payload }));
		await expect(invoke('read_note', { path: 'a.md' })).resolves.toEqual({ echoed: { path: 'a.md' } });
		await invoke('show_window');
		expect(bridge.calls).toEqual([
			{ command: 'read_note', payload: { path: 'a.md' }, options: undefined },
			{ command: 'show_window', payload: undefined, options: undefined }
		]);
	});

	it('rejects with the back end value unchanged', async () => {
		bridge.answer('read_note', () => {
			throw 'not_found:/x.md';
		});
		await expect(invoke('read_note', { path: '/x.md' })).rejects.toBe('not_found:/x.md');
	});

	it('sends raw bytes with the arguments percent-encoded in a header', async () => {
		const bytes = new Uint8Array([0, 1, 255]);
		await invoke_raw('write_image_asset', bytes, { name: "Grüße (1)!*'~.png" });
		expect(bridge.calls).toHaveLength(1);
		const [call] = bridge.calls;
		expect(call!.command).toBe('write_image_asset');
		expect(call!.payload).toBe(bytes);
		expect(call!.options).toEqual({
			headers: {
				'fennowick-args': "%7B%22name%22%3A%22Gr%C3%BC%C3%9Fe%20(1)!*'~.png%22%7D"
			}
		});
	});
});

// Independent statement of the rule the back end decodes, to check encodeURIComponent against.
function percent_encode(text: string): string {
	const kept = /[A-Za-z0-9\-_.!~*'()]/;
	let out = '';
	for (const byte of new TextEncoder().encode(text)) {
		const char = String.fromCharCode(byte);
		out += byte < 0x80 && kept.test(char) ? char : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
	}
	return out;
}

describe('encode_args_header', () => {
	it.each([
		['plain ASCII', { path: 'notes/a.md' }],
		['kept punctuation', { name: "!'()*~-_." }],
		['reserved characters', { q: '#$&+,/:;=?@[]%"\\ ' }],
		['non-ASCII', { title: 'Åsa → 日本 😀' }],
		['control characters', { text: 'a\nb\tc\u0000' }],
		['lone surrogate', { text: '\ud800' }]
	])('%s matches the byte rule', (_name, args) => {
		const encoded = encode_args_header(args);
		expect(encoded).toBe(percent_encode(JSON.stringify(args)));
		expect(encoded).toMatch(/^[\x21-\x7e]*$/);
		expect(JSON.parse(decodeURIComponent(encoded))).toEqual(args);
	});
});
