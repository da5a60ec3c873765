// Runs the shell's real injected bridge (with fetch stubbed) under this module, so a change on
// either side of the transport shows up here.
import bridge_source from '../../../../backend/src/platform/gtk/bridge.js?raw';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { current_label, invoke, invoke_raw, is_desktop_shell } from './core';
import { listen } from './event';
import { current_window } from './window';

interface Sent {
	url: string;
	headers: Record<string, string>;
	body: unknown;
}

let sent: Sent[] = [];
let respond: (url: string) => Response = () => new Response('null');

beforeAll(() => {
	vi.stubGlobal(
		'fetch',
		vi.fn(async (url: string, init: RequestInit) => {
			sent.push({ url, headers: init.headers as Record<string, string>, body: init.body });
			return respond(url);
		})
	);
	const config =
		'window.__fennowick_shell_config = { label: "w3", version: "0.6.2", opener_links: false, ' +
		'answered: { pdf_job: { markdown: "# Given" }, get_settings: null } };';
	const source = bridge_source.replace('/*@SHELL_CONFIG@*/', config);
	new Function(source)();
});

beforeEach(() => {
	sent = [];
	respond = () => new Response('null');
});

describe('the real bridge', () => {
	it('identifies the shell and the window', () => {
		expect(is_desktop_shell()).toBe(true);
		expect(current_label()).toBe('w3');
	});

	it('posts JSON arguments and answers with the parsed result', async () => {
		respond = () => new Response('{"ok":true}');
		await expect(invoke('plugin:window|is_fullscreen', { label: 'w3' })).resolves.toEqual({ ok: true });
		expect(sent).toEqual([
			{
				url: 'ipc://localhost/plugin%3Awindow%7Cis_fullscreen',
				headers: { 'Content-Type': 'application/json' },
				body: '{"label":"w3"}'
			}
		]);
	});

	it('answers the first call of a command given ahead without asking, and asks for later ones', async () => {
		respond = () => new Response('{"markdown":"# Asked"}');
		await expect(invoke('pdf_job')).resolves.toEqual({ markdown: '# Given' });
		await expect(invoke('get_settings', { keys: ['theme'] })).resolves.toBeNull();
		expect(sent).toEqual([]);
		await expect(invoke('pdf_job')).resolves.toEqual({ markdown: '# Asked' });
		expect(sent.map((request) => request.url)).toEqual(['ipc://localhost/pdf_job']);
	});

	it('rejects with the back end message of a failed command', async () => {
		respond = () => new Response('not_found:/x.md', { status: 400 });
		await expect(invoke('read_note', { path: '/x.md' })).rejects.toBe('not_found:/x.md');
	});

	it('posts raw bytes with the arguments header', async () => {
		const bytes = new Uint8Array([137, 80, 78, 71]);
		await invoke_raw('write_image_asset', bytes, { file_name: 'ä (1).png' });
		expect(sent).toHaveLength(1);
		expect(sent[0]!.body).toBe(bytes);
		expect(sent[0]!.headers).toEqual({
			'Content-Type': 'application/octet-stream',
			'fennowick-args': '%7B%22file_name%22%3A%22%C3%A4%20(1).png%22%7D'
		});
	});

	it('registers, dispatches and unregisters a listener', async () => {
		const payloads: unknown[] = [];
		const unlisten = await listen('shell://resized', (event) => payloads.push(event.payload));
		const registration = JSON.parse(sent[0]!.body as string) as { event: string; handler: number };
		expect(sent[0]!.url).toBe('ipc://localhost/plugin%3Aevent%7Clisten');
		expect(registration.event).toBe('shell://resized');

		window.__FENNOWICK_INTERNALS__!.dispatch_event('shell://resized', { width: 1, height: 2 });
		unlisten();
		unlisten();
		window.__FENNOWICK_INTERNALS__!.dispatch_event('shell://resized', { width: 3, height: 4 });
		await vi.waitFor(() => expect(sent).toHaveLength(2));

		expect(payloads).toEqual([{ width: 1, height: 2 }]);
		expect(sent[1]!.url).toBe('ipc://localhost/plugin%3Aevent%7Cunlisten');
		expect(JSON.parse(sent[1]!.body as string)).toEqual({ event: 'shell://resized', eventId: registration.handler });
	});

	it('destroys the window after an unprevented close request', async () => {
		await current_window().on_close_requested(() => {});
		sent = [];
		window.__FENNOWICK_INTERNALS__!.dispatch_event('shell://close-requested', null);
		await vi.waitFor(() => expect(sent).toHaveLength(1));
		expect(sent[0]!.url).toBe('ipc://localhost/plugin%3Awindow%7Cdestroy');
		expect(JSON.parse(sent[0]!.body as string)).toEqual({ label: 'w3' });
	});
});
