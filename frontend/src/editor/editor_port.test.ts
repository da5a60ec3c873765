import { afterEach, describe, expect, it } from 'vitest';
import { create_editor_port } from './editor_port';
import type { EditorSession } from './editor_types';

const NO_EVENTS = { on_markdown_change: () => {}, on_dirty_state_change: () => {} };

/** Every editor the page was given while `run` ran, and whether each is still in it after. */
async function editors_made(run: () => Promise<void>): Promise<{ made: number; left: number }> {
	const made = new Set<Element>();
	const observer = new MutationObserver((records) => {
		for (const record of records)
			for (const node of record.addedNodes)
				if (node instanceof Element) {
					if (node.matches('.ProseMirror')) made.add(node);
					for (const editor of node.querySelectorAll('.ProseMirror')) made.add(editor);
				}
	});
	observer.observe(document.body, { subtree: true, childList: true });
	try {
		await run();
	} finally {
		observer.takeRecords();
		observer.disconnect();
	}
	return { made: made.size, left: [...made].filter((editor) => editor.isConnected).length };
}

describe('editor port: the warm-up', () => {
	const sessions: EditorSession[] = [];
	afterEach(() => {
		for (const session of sessions.splice(0)) session.destroy();
		document.body.replaceChildren();
	});

	it('makes one note in the page and takes it away, leaving the page as it was', async () => {
		const port = create_editor_port();
		const before = document.body.innerHTML;
		expect(await editors_made(() => port.warm_up())).toEqual({ made: 1, left: 0 });
		expect(document.body.innerHTML).toBe(before);
	});

	it('makes none once a note has started a session, before or while the code loads', async () => {
		const port = create_editor_port();
		const root = document.createElement('div');
		document.body.append(root);
		const started = port.start_session({
			root,
			initial_markdown: '# Note\n',
			note_path: 'note.md',
			vault_id: null,
			bullet_marker: '-',
			events: NO_EVENTS
		});
		const counted = await editors_made(async () => {
			await port.warm_up();
			sessions.push(await started);
		});
		expect(counted).toEqual({ made: 1, left: 1 });
		expect(root.querySelector('.ProseMirror h1')?.textContent).toBe('Note');
	});
});
