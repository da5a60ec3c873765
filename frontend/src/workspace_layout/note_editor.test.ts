import { render, screen } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { beforeEach, describe, expect, it } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import WithAppContext from '../testing/with_app_context.svelte';
import NoteEditor from './note_editor.svelte';

const note = {
	meta: { id: 'a.md', path: 'a.md', name: 'a', title: 'a', mtime_ms: 1, size_bytes: 1 },
	markdown: '# A',
	buffer_id: 'a.md',
	is_dirty: false
};

describe('NoteEditor', () => {
	let test: TestApp;
	beforeEach(() => {
		test = create_test_app();
	});

	const mount = () => render(WithAppContext, { props: { app: test.app, component: NoteEditor, child_props: {} } });

	it('shows the empty state without a note and offers a new document with its key', () => {
		test.settings.hotkeys_config = {
			bindings: [
				{
					action_id: ACTION_IDS.app_new_file,
					keys: ['CmdOrCtrl+N'],
					phase: 'bubble',
					label: 'New File',
					description: '',
					category: 'general'
				}
			]
		};
		const { container } = mount();
		expect(screen.getByText('No document open')).toBeInTheDocument();
		expect(screen.getByText('Select a document from the sidebar or create a new one')).toBeInTheDocument();
		screen.getByRole('button', { name: /New Document/ }).click();
		expect(test.executed()).toContainEqual([ACTION_IDS.app_new_file]);
		expect(container.querySelector('.NoteEditor__empty-keys')?.textContent).toContain('or press');
	});

	it('hides the empty state while the first note is read', () => {
		test.app.stores.op.start('note.open:a.md', 0);
		const { container } = mount();
		expect(container.querySelector('.NoteEditor__empty')).toBeNull();
		expect(container.querySelector('.NoteEditor')?.getAttribute('aria-busy')).toBe('true');
	});

	it('mounts the host once for an open note, zoomed, and unmounts it when the note goes', () => {
		test.app.stores.editor.set_open_note(note);
		test.settings.global.zoom_percent = 125;
		const { container } = mount();
		const content = container.querySelector<HTMLElement>('.NoteEditor__content');
		expect(content?.style.zoom).toBe('1.25');
		expect(test.executed()).toEqual([[ACTION_IDS.app_editor_mount, content, note]]);
		test.app.stores.editor.set_markdown('a.md', '# B');
		flushSync();
		expect(test.executed()).toHaveLength(1);
		test.app.stores.editor.clear_open_note();
		flushSync();
		expect(test.executed().at(-1)).toEqual([ACTION_IDS.app_editor_unmount]);
	});
});
