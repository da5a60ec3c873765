import { describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import { EditorStore } from './editor_store.svelte';
import { EDITOR_MOUNT_OP, EDITOR_PANE_SWITCH_OP, EditorService, type EditorHostCallbacks } from './editor_service';
import { create_editor_port } from './editor_port';
import type { EditorPort, EditorViewState, OpenNote } from './editor_types';
import { fake_editor_port, type FakeEditorPort, type FakeSession } from '../testing/fake_editor_port';

const note = (path: string, markdown = `# ${path}`, buffer_id = path): OpenNote => ({
	meta: { id: path, path, name: path, title: path, mtime_ms: 1, size_bytes: markdown.length },
	markdown,
	buffer_id,
	is_dirty: false
});

const large = (path: string) => note(path, '\n'.repeat(8_000));

/** The panes in the host, in the order they came. */
const panes_in = (host: HTMLElement) => [...host.querySelectorAll<HTMLElement>('.NoteEditor__pane')];

/** A dialog in the page holding the keyboard on its button. */
function focused_dialog(): { dialog: HTMLElement; button: HTMLButtonElement } {
	const dialog = document.createElement('div');
	dialog.setAttribute('role', 'dialog');
	const button = document.createElement('button');
	dialog.append(button);
	document.body.append(dialog);
	button.focus();
	return { dialog, button };
}

function setup<Port extends EditorPort = ReturnType<typeof fake_editor_port>>(
	port: Port = fake_editor_port() as unknown as Port
) {
	const editor_store = new EditorStore();
	const op_store = new OpStore();
	const vault_store = { vault: { id: 'v1' } as { id: string } | null };
	const tab_store = { active_tab: null as { id: string; note_path: string } | null, patch_snapshot: vi.fn() };
	const callbacks: EditorHostCallbacks = {
		on_internal_link_click: vi.fn(),
		on_external_link_click: vi.fn(),
		on_image_paste_requested: vi.fn(),
		on_image_paste_failed: vi.fn(),
		on_reveal_file: vi.fn(),
		on_table_widths_reset_requested: vi.fn()
	};
	// Idle frames come when the test lets them.
	let idle: (() => void)[] = [];
	const service = new EditorService({
		editor_port: port,
		vault_store,
		editor_store,
		tab_store,
		op_store,
		callbacks,
		now_ms: () => 0,
		wait_for_idle: () => new Promise<void>((resolve) => idle.push(resolve)),
		next_frame: (work) => work()
	});
	const flush_idle = async () => {
		for (let round = 0; round < 5; round += 1) {
			const waiting = idle;
			idle = [];
			waiting.forEach((resolve) => resolve());
			await Promise.resolve();
			await new Promise((resolve) => setTimeout(resolve, 0));
		}
	};
	const host = document.createElement('div');
	const scroller = document.createElement('div');
	scroller.append(host);
	return { port, editor_store, op_store, vault_store, tab_store, callbacks, service, host, scroller, flush_idle };
}

const view_state = (overrides: Partial<EditorViewState> = {}): EditorViewState => ({
	scroll_top: 40,
	scroll_left: 0,
	cursor: { anchor: 3, head: 5 },
	code_block_heights: [],
	...overrides
});

describe('EditorService', () => {
	it('mounts the first pane into the host and shows it', async () => {
		const { service, host, port, op_store } = setup();
		expect(service.is_mounted()).toBe(false);
		await service.mount({ root: host, note: note('a.md') });
		expect(service.is_mounted()).toBe(true);
		expect(port.sessions[0].args).toMatchObject({
			initial_markdown: '# a.md',
			note_path: 'a.md',
			vault_id: 'v1',
			bullet_marker: '-'
		});
		expect(panes_in(host)).toHaveLength(1);
		expect(panes_in(host)[0].className).toBe('NoteEditor__pane');
		expect(service.is_on_screen('a.md')).toBe(true);
		expect(op_store.get(EDITOR_MOUNT_OP).status).toBe('success');
	});

	it('puts a pane made before the host on screen at the mount, or makes a new one when the note changed', async () => {
		const { service, host, port, flush_idle } = setup();
		service.prepare(note('a.md'));
		await Promise.resolve();
		expect(port.sessions).toHaveLength(1);
		service.set_bullet_marker('*');
		await service.mount({ root: host, note: note('a.md') });
		expect(port.sessions).toHaveLength(1);
		expect(port.sessions[0].calls).toContain('bullet:*');
		expect(panes_in(host)[0]).toBe(port.sessions[0].args.root);
		expect(service.is_on_screen('a.md')).toBe(true);
		service.unmount();

		// Text read again in between, another root, or a large note: the pane made ahead goes.
		service.prepare(note('b.md', 'old'));
		await service.mount({ root: host, note: note('b.md', 'new') });
		await flush_idle();
		const [, ahead, mounted] = port.sessions;
		expect([ahead.destroyed, mounted.args.initial_markdown]).toEqual([true, 'new']);
		service.unmount();
		service.prepare(large('c.md'));
		expect(port.sessions).toHaveLength(3);
	});

	it('makes the pane ahead from a tree read elsewhere when it is given one, else from the text', async () => {
		const { service, port } = setup();
		const tree = Promise.resolve({ type: 'root' as const, children: [] });
		service.prepare(note('a.md'), tree);
		service.unmount();
		service.prepare(note('b.md'));
		await Promise.resolve();
		expect(port.sessions.map((session) => session.args.tree)).toEqual([tree, undefined]);
		expect('tree' in port.sessions[1].args).toBe(false);
	});

	it('tells when the pane made ahead is ready or has failed, and at once when none is made', async () => {
		const settled = async (service: EditorService) => {
			let done = false;
			const waiting = service.until_prepared().then(() => (done = true));
			for (let i = 0; i < 5; i += 1) await Promise.resolve();
			return { done, waiting };
		};
		const { service, port } = setup();
		expect((await settled(service)).done).toBe(true);
		port.hold = true;
		service.prepare(note('a.md'));
		const ready = await settled(service);
		expect(ready.done).toBe(false);
		port.release();
		await ready.waiting;
		expect(port.sessions).toHaveLength(1);

		const failing = setup({ start_session: () => Promise.reject(new Error('no editor')) });
		failing.service.prepare(note('b.md'));
		await failing.service.until_prepared();
	});

	it('keeps six small panes; the least recently shown is destroyed', async () => {
		const { service, host, port, flush_idle } = setup();
		await service.mount({ root: host, note: note('n0.md') });
		for (let i = 1; i < 7; i += 1) await service.open_buffer(note(`n${i}.md`));
		await flush_idle();
		expect(port.sessions.map((s) => s.destroyed)).toEqual([true, false, false, false, false, false, false]);
		expect(host.querySelectorAll('.NoteEditor__pane')).toHaveLength(6);
		// Only the active pane is visible.
		expect(panes_in(host).filter((pane) => !pane.hidden)).toHaveLength(1);
	});

	it('never evicts a pane with unsaved input', async () => {
		const { service, host, port, flush_idle } = setup();
		await service.mount({ root: host, note: note('held.md') });
		port.sessions[0].unsaved_input = true;
		for (let i = 1; i < 10; i += 1) await service.open_buffer(note(`n${i}.md`));
		await flush_idle();
		expect(port.sessions[0].destroyed).toBe(false);
		expect(port.sessions.filter((s) => !s.destroyed)).toHaveLength(7);
	});

	it('shows a cached pane at once with the view state, without parsing again', async () => {
		const { service, host, port } = setup();
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('b.md'));
		await service.open_buffer(note('a.md'), 'reuse_cache', view_state());
		expect(port.sessions).toHaveLength(2);
		expect(port.sessions[0].calls.slice(-2)).toEqual(['restore_view_state', 'focus']);
		// Each pane scrolls itself.
		const [a, b] = panes_in(host);
		expect([a.scrollTop, b.scrollTop]).toEqual([40, 0]);
		expect(service.get_scroll_position()).toEqual({ scroll_top: 40, scroll_left: 0 });
		expect(service.is_on_screen('a.md')).toBe(true);
		expect(service.is_on_screen('b.md')).toBe(false);
	});

	it('leaves the keyboard with a dialog that opened while the pane was loading', async () => {
		const { service, host, port } = setup();
		const { dialog, button } = focused_dialog();
		try {
			await service.mount({ root: host, note: note('a.md') });
			expect(port.sessions[0].calls).not.toContain('focus');
			expect(document.activeElement).toBe(button);
			dialog.remove();
			await service.open_buffer(note('b.md'));
			expect(port.sessions[1].calls).toContain('focus');
		} finally {
			dialog.remove();
		}
	});

	it('focuses a pane once the switch is done, unless a dialog took the keyboard in that task', async () => {
		const { service, host, port } = setup();
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('b.md'));
		const before = port.sessions[0].calls.length;
		void service.open_buffer(note('a.md'));
		// Shown at once, focused after the task's other work.
		expect(service.is_on_screen('a.md')).toBe(true);
		expect(port.sessions[0].calls.slice(before)).not.toContain('focus');
		const { dialog, button } = focused_dialog();
		try {
			await Promise.resolve();
			expect(port.sessions[0].calls.slice(before)).not.toContain('focus');
			expect(document.activeElement).toBe(button);
			dialog.remove();
			await service.open_buffer(note('b.md'));
			expect(port.sessions[1].calls.at(-1)).toBe('focus');
		} finally {
			dialog.remove();
		}
	});

	it('holds the keys off the pane being left until the next one shows, unless a field outside took them', async () => {
		const { service, host, scroller, port } = setup();
		const find = document.createElement('input');
		const sidebar_button = document.createElement('button');
		document.body.append(scroller, find, sidebar_button);
		try {
			await service.mount({ root: host, note: note('a.md') });
			const pane = host.querySelector<HTMLElement>('.NoteEditor__pane')!;
			pane.tabIndex = 0;
			pane.focus();
			service.hold_keys();
			const sink = document.activeElement as HTMLTextAreaElement;
			expect(sink.previousElementSibling === host && sink instanceof HTMLTextAreaElement).toBe(true);
			// Nobody took the keyboard meanwhile: the next pane does, with what was typed.
			sink.value = 'typed';
			await service.open_buffer(note('b.md'));
			await Promise.resolve();
			expect(port.sessions[1].calls.slice(-2)).toEqual(['focus', 'type:typed']);
			// The find bar opened during the switch keeps it, and gets what was typed before.
			service.hold_keys();
			sink.value = 'wo';
			find.focus();
			await service.open_buffer(note('c.md'));
			await Promise.resolve();
			expect(port.sessions[2].calls).not.toContain('focus');
			expect(document.activeElement).toBe(find);
			expect(find.value).toBe('wo');
			// A field outside the editor keeps the keyboard, also when the next pane shows; the
			// tab just clicked does not.
			find.focus();
			service.hold_keys();
			expect(document.activeElement).toBe(find);
			const focused_before = port.sessions[1].calls.filter((call) => call === 'focus').length;
			await service.open_buffer(note('b.md'));
			await Promise.resolve();
			expect(port.sessions[1].calls.filter((call) => call === 'focus')).toHaveLength(focused_before);
			sidebar_button.focus();
			service.hold_keys();
			expect(document.activeElement).toBe(sink);
			// No switch followed (the pressed tab was dragged): the pane on screen takes the keys back.
			sink.value = 'x';
			service.release_keys();
			expect(port.sessions[1].calls.slice(-2)).toEqual(['focus', 'type:x']);
			expect(sink.value).toBe('');
		} finally {
			scroller.remove();
			find.remove();
			sidebar_button.remove();
		}
	});

	it('keeps the keys held while the next pane shows only its first screen, and types them in once the whole note is', async () => {
		const base = fake_editor_port();
		let whole_in = () => {};
		const port: FakeEditorPort = {
			...base,
			start_session: async (args) => {
				const session = (await base.start_session(args)) as FakeSession;
				if (args.note_path === 'big.md') {
					let showing = true;
					const ends = new Promise<void>((resolve) => (whole_in = () => ((showing = false), resolve())));
					session.whole = () => (showing ? ends : null);
				}
				return session;
			}
		};
		const { service, host, scroller } = setup(port);
		document.body.append(scroller);
		try {
			await service.mount({ root: host, note: note('a.md') });
			service.hold_keys();
			const sink = document.activeElement as HTMLTextAreaElement;
			sink.value = 'He';
			await service.open_buffer(note('big.md'));
			await Promise.resolve();
			const big = port.sessions[1];
			expect(big.calls).not.toContain('focus');
			expect(document.activeElement).toBe(sink);
			// A click into the read-only text leaves the keyboard to the page: the next key goes back to the sink.
			sink.value += 'llo';
			sink.blur();
			document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
			expect(document.activeElement).toBe(sink);
			whole_in();
			await Promise.resolve();
			await Promise.resolve();
			expect(big.calls.slice(-2)).toEqual(['focus', 'type:Hello']);
			expect(sink.value).toBe('');
		} finally {
			scroller.remove();
		}
	});

	it('reloads a pane in place for new content of the same note and leaves it clean', async () => {
		const { service, host, port } = setup();
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('a.md', '# new', 'a.md:reload:9'), 'fresh');
		expect(port.sessions).toHaveLength(1);
		expect(port.sessions[0].calls).toContain('set_markdown:# new');
		const calls = port.sessions[0].calls;
		expect(calls.indexOf('mark_clean')).toBeGreaterThan(calls.indexOf('set_markdown:# new'));
	});

	it('reloads a note from disk in a real editor so that undo never brings the replaced text back', async () => {
		const { service, host, scroller, editor_store } = setup(create_editor_port());
		document.body.append(scroller);
		try {
			const mine = note('a.md', 'Mine\n');
			editor_store.set_open_note(mine);
			await service.mount({ root: host, note: mine });
			service.insert_text(' typed');
			expect(editor_store.open_note?.is_dirty).toBe(true);
			const disk = note('a.md', 'Disk\n', 'a.md:reload:9');
			editor_store.set_open_note(disk);
			await service.open_buffer(disk, 'fresh');
			for (const step of ['undo', 'undo', 'redo'] as const) {
				service.run_history(step);
				expect(service.flush()?.markdown).toBe('Disk\n');
				expect(editor_store.open_note?.is_dirty).toBe(false);
			}
		} finally {
			service.unmount();
			scroller.remove();
		}
	});

	it('lets only the newest of two quick opens show its pane', async () => {
		const { service, host, port, flush_idle } = setup();
		await service.mount({ root: host, note: note('a.md') });
		port.hold = true;
		const first = service.open_buffer(note('b.md'));
		const second = service.open_buffer(note('c.md'));
		await Promise.resolve();
		port.release();
		await Promise.all([first, second]);
		await flush_idle();
		const by_path = Object.fromEntries(port.sessions.map((s) => [s.args.note_path, s]));
		expect(by_path['b.md'].destroyed).toBe(true);
		expect(service.is_on_screen('c.md')).toBe(true);
	});

	it('destroys a large pane that arrives after unmount, and forgets the mount', async () => {
		const { service, host, port, op_store, flush_idle } = setup();
		const mounting = service.mount({ root: host, note: large('big.md') });
		expect(op_store.is_pending(EDITOR_MOUNT_OP)).toBe(true);
		service.unmount();
		expect(op_store.is_pending(EDITOR_MOUNT_OP)).toBe(false);
		await flush_idle();
		await mounting;
		expect(port.sessions.every((s) => s.destroyed)).toBe(true);
		expect(service.is_mounted()).toBe(false);
	});

	it('hides a large pane it leaves at once and shows it again at once, without the skeleton', async () => {
		const { service, host, op_store, flush_idle } = setup();
		const mounting = service.mount({ root: host, note: large('big.md') });
		await flush_idle();
		await mounting;
		await service.open_buffer(note('small.md'));
		const [big, small] = panes_in(host);
		expect([big.hidden, small.hidden]).toEqual([true, false]);

		void service.open_buffer(note('big.md', '\n'.repeat(8_000)));
		expect(op_store.is_pending(EDITOR_PANE_SWITCH_OP)).toBe(false);
		expect([big.hidden, small.hidden]).toEqual([false, true]);
		expect(service.is_on_screen('big.md')).toBe(true);
	});

	it.each([
		['a short note', 'x'.repeat(31_999), false],
		['a long one', 'x'.repeat(32_000), true],
		['a large one', '\n'.repeat(8_000), true]
	])('opens %s first screen first or whole, at once either way', async (_, markdown, first_screen_first) => {
		const { service, host, port, op_store } = setup();
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('b.md', markdown));
		expect(port.sessions[1].args.first_screen_chars !== undefined).toBe(first_screen_first);
		expect(service.is_on_screen('b.md')).toBe(true);
		expect(op_store.is_pending(EDITOR_PANE_SWITCH_OP)).toBe(false);
	});

	it('renames a pane in place and destroys the one cached under the new name', async () => {
		const { service, host, port, flush_idle } = setup();
		await service.mount({ root: host, note: note('new.md') });
		await service.open_buffer(note('old.md'));
		service.rename_buffer('old.md', 'new.md');
		await flush_idle();
		expect(port.sessions[0].destroyed).toBe(true);
		expect(port.sessions[1].calls).toContain('rename:old.md->new.md');
		expect(service.is_on_screen('new.md')).toBe(true);
		expect(service.active_note?.meta).toMatchObject({ id: 'new.md', path: 'new.md', title: 'new' });
		expect(service.flush()?.note_id).toBe('new.md');
	});

	it('hears only the active pane', async () => {
		const { service, host, port, editor_store, callbacks, tab_store } = setup();
		editor_store.set_open_note(note('a.md'));
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('b.md'));
		const [a, b] = port.sessions;
		a.args.events.on_markdown_change('from a');
		a.args.events.on_internal_link_click?.('x', 'a.md');
		expect(editor_store.open_note?.markdown).toBe('# a.md');
		expect(callbacks.on_internal_link_click).not.toHaveBeenCalled();
		editor_store.set_open_note(note('b.md'));
		b.args.events.on_dirty_state_change(true);
		b.args.events.on_image_paste_requested?.({ bytes: new Uint8Array(), mime_type: 'image/png', file_name: null });
		expect(editor_store.open_note?.is_dirty).toBe(true);
		expect(callbacks.on_image_paste_requested).toHaveBeenCalledWith('b.md', 'b.md', expect.anything());
		tab_store.active_tab = { id: 'b.md', note_path: 'b.md' };
		b.args.events.on_code_block_heights_change?.([300]);
		expect(tab_store.patch_snapshot).toHaveBeenCalledWith('b.md', { code_block_heights: [300] });
	});

	it('flushes with the revision a save marks clean, and writes the store for the active pane', async () => {
		const { service, host, port, editor_store } = setup();
		editor_store.set_open_note(note('a.md'));
		await service.mount({ root: host, note: note('a.md') });
		port.sessions[0].markdown = 'edited';
		const flushed = service.flush();
		expect(flushed).toEqual({ note_id: 'a.md', markdown: 'edited', revision: 1 });
		expect(editor_store.open_note?.markdown).toBe('edited');
		service.mark_clean('a.md', flushed?.revision);
		expect(port.sessions[0].calls).toContain('mark_clean:1');
		expect(service.flush_pane('zz.md')).toBeNull();
	});

	it('normalises the bullet marker and passes a change to every pane', async () => {
		const { service, host, port } = setup();
		await service.mount({ root: host, note: note('a.md') });
		service.set_bullet_marker('+');
		expect(service.bullet_marker).toBe('-');
		service.set_bullet_marker('*');
		service.set_bullet_marker('*');
		expect(port.sessions[0].calls.filter((c) => c.startsWith('bullet:'))).toEqual(['bullet:*']);
	});

	it('keys panes without a vault under "__no_vault__", and the same note in two vaults twice', async () => {
		const { service, host, port, vault_store } = setup();
		vault_store.vault = null;
		await service.mount({ root: host, note: note('a.md') });
		expect(port.sessions[0].args.vault_id).toBeNull();
		vault_store.vault = { id: 'v2' };
		await service.open_buffer(note('a.md'));
		expect(port.sessions).toHaveLength(2);
	});

	it('forwards to the active session only, and does nothing without one', async () => {
		const { service, host, port } = setup();
		service.insert_text('x');
		service.update_find_state('q', 0);
		expect(service.list_headings()).toEqual({ note_path: null, headings: [] });
		await service.mount({ root: host, note: note('a.md') });
		service.insert_text('**x**');
		service.update_find_state('q', 2);
		service.restore_cursor({ anchor: 4 });
		service.restore_cursor(null);
		expect(port.sessions[0].calls).toEqual(expect.arrayContaining(['insert:**x**', 'find:q:2', 'select:4-4']));
		expect(service.list_headings().note_path).toBe('a.md');
	});

	it('gives each pane that comes on screen the find query without scrolling it, once', async () => {
		const { service, host, port } = setup();
		const finds = (index: number) => port.sessions[index].calls.filter((call) => call.startsWith('find:'));
		service.update_find_state('q', 1);
		await service.mount({ root: host, note: note('a.md') });
		await service.open_buffer(note('b.md'));
		service.update_find_state('q', 0);
		await service.open_buffer(note('a.md'));
		await service.open_buffer(note('b.md'));
		service.update_find_state('', 0);
		await service.open_buffer(note('a.md'));
		expect(finds(0)).toEqual(['find:q:1:quiet', 'find:q:0:quiet', 'find::0:quiet']);
		expect(finds(1)).toEqual(['find:q:1:quiet', 'find:q:0', 'find::0']);
	});

	it('logs a failed mount in the operation', async () => {
		const { service, host, op_store, port } = setup();
		port.start_session = () => Promise.reject(new Error('no editor'));
		await service.mount({ root: host, note: note('a.md') });
		expect(op_store.get(EDITOR_MOUNT_OP)).toMatchObject({ status: 'error', error: 'no editor' });
	});
});
