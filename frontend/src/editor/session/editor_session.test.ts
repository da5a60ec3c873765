import { TextSelection } from '@milkdown/prose/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	backspace,
	caret_at,
	position_of_text,
	type_text,
	use_sessions,
	type SessionRecord
} from '../../testing/editor_session_fixture';
import { dirty_state_key } from '../plugins/dirty_state';
import { TextCounter } from '../plugins/text_counts';
import { SERIALISE_DELAY_MS } from './editor_session';
import { parse_markdown_tree } from './markdown_syntax';

const start = use_sessions();

afterEach(() => {
	vi.useRealTimers();
});

describe('editor session: serialisation', () => {
	it('keeps the opened bytes until the document changes, even where the serializer would differ', async () => {
		const source = '* one\n* two\n\nSetext\n======\n\n    indented code\n';
		const { session } = await start(source);
		expect(session.get_markdown()).toBe(source);
	});

	it('serialises 200 ms after the last change, once', async () => {
		vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
		const { session, view, markdown_changes } = await start('Hello\n');
		expect(session.ms_since_last_edit()).toBeNull();
		for (let i = 0; i < 5; i += 1) {
			type_text(view, 'x', view.state.doc.content.size - 1);
			vi.advanceTimersByTime(100);
		}
		expect(session.ms_since_last_edit()).toBe(100);
		expect(markdown_changes).toEqual([]);
		vi.advanceTimersByTime(SERIALISE_DELAY_MS - 100);
		expect(markdown_changes).toEqual(['Helloxxxxx\n']);
		expect(session.get_markdown()).toBe('Helloxxxxx\n');
	});

	it('writes new lists with the new marker after a change of marker, and the note’s own lists as they are', async () => {
		const { session, view } = await start('- a\n- b\n\nText\n');
		type_text(view, '!', position_of_text(view, 'b') + 1);
		expect(session.get_markdown()).toBe('- a\n- b!\n\nText\n');
		session.set_bullet_marker('*');
		expect(session.get_markdown()).toBe('- a\n- b!\n\nText\n');
		const { nodes } = view.state.schema;
		const list = nodes.bullet_list.create(
			null,
			nodes.list_item.create(null, nodes.paragraph.create(null, view.state.schema.text('c')))
		);
		view.dispatch(view.state.tr.insert(view.state.doc.content.size, list));
		expect(session.get_markdown()).toBe('- a\n- b!\n\nText\n\n* c\n');
	});

	it('reports no zero-width space', async () => {
		const { session, view } = await start('Hello\n');
		type_text(view, 'a\u200bb', 6);
		expect(session.get_markdown()).toBe('Helloab\n');
	});
});

describe('editor session: dirty state', () => {
	it('goes dirty on a typed character and clean again when it is deleted, with the opened bytes back', async () => {
		const source = '* one\n*  two*\n';
		const { session, view, dirty_changes } = await start(source);
		type_text(view, 'x', position_of_text(view, 'one') + 3);
		expect(session.is_dirty()).toBe(true);
		expect(session.get_markdown()).not.toBe(source);
		backspace(view);
		expect(dirty_changes).toEqual([true, false]);
		expect(session.get_markdown()).toBe(source);
	});

	it('marks clean only the revision a save captured; text typed after it stays dirty', async () => {
		const { session, view, dirty_changes } = await start('Plan\n');
		type_text(view, 'A', 5);
		const captured = session.capture_markdown();
		expect(captured.markdown).toBe('PlanA\n');
		type_text(view, 'B', 6);
		session.mark_clean(captured.revision);
		expect(session.is_dirty()).toBe(true);
		// The host hears the flag even though it did not flip.
		expect(dirty_changes.at(-1)).toBe(true);
		backspace(view);
		expect(session.is_dirty()).toBe(false);
		expect(session.get_markdown()).toBe('PlanA\n');
	});

	it('undoes back to clean', async () => {
		const { session, view } = await start('Plan\n');
		const { undo } = await import('@milkdown/prose/history');
		type_text(view, 'A', 5);
		expect(session.is_dirty()).toBe(true);
		undo(view.state, view.dispatch);
		expect(session.is_dirty()).toBe(false);
		expect(session.get_markdown()).toBe('Plan\n');
	});
});

describe('editor session: the saved text', { timeout: 60_000 }, () => {
	// Bytes the serializer would write otherwise, in the block the edit goes to, and a wiki link
	// the opening converts: only the text it was saved as gives them back.
	const note = (word: string, link = ' [[Idea]]') => `Setext ${word}${link}\n======\n\n*  ${word} two*\n\n* one\n`;
	const large = (word: string) => `${note(word)}\n${'A line of the note.\n\n'.repeat(4_000)}`;
	type Opened = { record: SessionRecord; saved: string; old?: string };
	const cases: [string, () => Promise<Opened>][] = [
		['as opened', async () => ({ record: await start(note('first')), saved: note('first') })],
		['as opened with no wiki link', async () => ({ record: await start(note('first', '')), saved: note('first', '') })],
		[
			'as opened first screen first',
			async () => {
				const record = await start(note('first'), { first_screen_chars: 1 });
				await record.session.loaded;
				return { record, saved: note('first') };
			}
		],
		[
			'as reloaded from disk after an outside change',
			async () => {
				const record = await start(note('old'));
				record.session.set_markdown(note('new'));
				record.session.mark_clean();
				return { record, saved: note('new'), old: note('old') };
			}
		],
		[
			'as a large note put in first screen first',
			async () => {
				const record = await start(large('first'), { first_screen_chars: 1_000 });
				await record.session.loaded;
				return { record, saved: large('first') };
			}
		],
		[
			'as a large note reloaded from disk',
			async () => {
				const record = await start(large('old'), { first_screen_chars: 1_000 });
				await record.session.loaded;
				record.session.set_markdown(large('new'));
				record.session.mark_clean();
				return { record, saved: large('new'), old: large('old') };
			}
		]
	];

	it.each(cases)('reads back %s, unedited and after an edit undone, never as older bytes', async (_how, open) => {
		const { record, saved, old } = await open();
		const { session, view } = record;
		const clean_now = () => [session.get_markdown(), session.is_dirty()];
		expect(clean_now()).toEqual([saved, false]);
		// The one record of what the note was saved as.
		expect(dirty_state_key.getState(view.state)?.saved_text?.markdown).toBe(saved);
		type_text(view, '!', position_of_text(view, 'Setext') + 'Setext'.length);
		expect(session.is_dirty()).toBe(true);
		session.run_history('undo');
		expect(clean_now()).toEqual([saved, false]);
		expect(record.dirty_changes.at(-1) ?? false).toBe(false);
		if (old !== undefined) expect(record.markdown_changes).not.toContain(old);
	});
});

describe('editor session: cursor', () => {
	it('counts an empty document as one line and no words', async () => {
		const { view, cursors } = await start('');
		type_text(view, 'a', 1);
		backspace(view);
		expect(cursors.at(-1)).toMatchObject({ line: 1, column: 1, total_lines: 1, total_words: 0 });
	});

	it('counts text-block lines: a paragraph of two words and a code block of three lines', async () => {
		const { view, cursors } = await start('a b\n\n```\none two\nthree\nfour\n```\n');
		view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2)));
		expect(cursors.at(-1)).toMatchObject({ line: 1, column: 2, total_lines: 4, total_words: 6 });
		view.dispatch(
			view.state.tr.setSelection(TextSelection.create(view.state.doc, position_of_text(view, 'three') + 2))
		);
		expect(cursors.at(-1)).toMatchObject({ line: 3, column: 11 });
	});

	it('keeps its counts right through edits that add, split, join and remove blocks', async () => {
		const { view, cursors } = await start('# Head\n\none two\n\n- a\n- b c\n\n```\nx\ny\n```\n\nlast words here\n');
		const fresh = () => {
			const counter = new TextCounter();
			const { lines, words } = counter.counts(view.state.doc);
			return { line: counter.caret_line(view.state.selection.$head), total_lines: lines, total_words: words };
		};
		const edits: [string, () => void][] = [
			['type in the middle', () => type_text(view, ' more', position_of_text(view, 'two') + 3)],
			['split a paragraph', () => view.dispatch(view.state.tr.split(position_of_text(view, 'two')))],
			['join it again', () => backspace(view)],
			[
				'insert a paragraph before everything',
				() =>
					view.dispatch(
						view.state.tr.insert(0, view.state.schema.nodes.paragraph.create(null, view.state.schema.text('new first')))
					)
			],
			[
				'delete a list',
				() => {
					let from = -1;
					let to = -1;
					view.state.doc.forEach((node, pos) => {
						if (from < 0 && node.type.name === 'bullet_list') [from, to] = [pos, pos + node.nodeSize];
					});
					view.dispatch(view.state.tr.delete(from, to));
				}
			],
			['move the caret to the last block', () => caret_at(view, position_of_text(view, 'last') + 2)],
			[
				'replace the whole document',
				() =>
					view.dispatch(
						view.state.tr.replaceWith(
							0,
							view.state.doc.content.size,
							view.state.schema.nodes.paragraph.create(null, view.state.schema.text('only'))
						)
					)
			]
		];
		for (const [what, edit] of edits) {
			edit();
			expect(cursors.at(-1), what).toMatchObject(fresh());
		}
		expect(cursors.at(-1)).toMatchObject({ total_lines: 1, total_words: 1 });
	});

	it('keeps its counts right when many top-level blocks change at once', async () => {
		const paragraphs = Array.from({ length: 150 }, (_, i) => `Block ${i} has words`).join('\n\n');
		const { view, cursors } = await start(`${paragraphs}\n`);
		const fresh = () => {
			const counter = new TextCounter();
			const { lines, words } = counter.counts(view.state.doc);
			return { line: counter.caret_line(view.state.selection.$head), total_lines: lines, total_words: words };
		};
		const { schema } = view.state;
		const block_start = (index: number) => {
			let at = 0;
			for (let i = 0; i < index; i += 1) at += view.state.doc.child(i).nodeSize;
			return at;
		};
		const edits: [string, () => void][] = [
			[
				'replace blocks 10 to 119 with 70 others',
				() => {
					const others = Array.from({ length: 70 }, (_, i) =>
						schema.nodes.paragraph.create(null, schema.text(`new ${i} x y`))
					);
					view.dispatch(view.state.tr.replaceWith(block_start(10), block_start(120), others));
				}
			],
			['delete the first 100 blocks', () => view.dispatch(view.state.tr.delete(0, block_start(100)))],
			['type at the end', () => type_text(view, ' tail words', view.state.doc.content.size - 1)],
			['move the caret to block 5', () => caret_at(view, block_start(5) + 2)]
		];
		for (const [what, edit] of edits) {
			edit();
			expect(cursors.at(-1), what).toMatchObject(fresh());
		}
	});

	it('installs no tracker without a cursor callback', async () => {
		const { view, cursors } = await start('a\n', { with_cursor: false });
		type_text(view, 'b', 2);
		expect(cursors).toEqual([]);
	});
});

// Building an editor over a large note takes seconds in the test page; the limits stay generous.
describe('editor session: large notes', { timeout: 60_000 }, () => {
	it('serialises a large note only on demand and converts no wiki links on open', async () => {
		vi.useFakeTimers();
		const source = `[[Idea]]\n${'line\n\n'.repeat(4_000)}`;
		const { session, view, markdown_changes, root } = await start(source);
		expect(root.querySelector('a')).toBeNull();
		type_text(view, 'x', view.state.doc.content.size - 1);
		vi.advanceTimersByTime(1_000);
		expect(markdown_changes).toEqual([]);
		const written = session.get_markdown();
		expect(written.startsWith('[[Idea]]\n')).toBe(true);
		// The note's own end (a blank line after the last paragraph) stays.
		expect(written.endsWith('linex\n\n')).toBe(true);
		expect(markdown_changes).toHaveLength(1);
	});

	it('writes a large note with every edit made while its blocks were written ahead', async () => {
		const lines = Array.from({ length: 4_000 }, (_, i) => `Line ${i} of the note.`);
		const { session, view } = await start(`${lines.join('\n\n')}\n`);
		type_text(view, 'A', position_of_text(view, 'Line 10 ') + 4);
		// The edits pause: the writing ahead runs a few slices before the next edits come.
		vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance', 'requestAnimationFrame'] });
		await vi.advanceTimersByTimeAsync(1_000);
		type_text(view, 'B', position_of_text(view, 'Line 3999 ') + 4);
		type_text(view, 'C', position_of_text(view, 'Line 5 ') + 4);
		lines[10] = 'LineA 10 of the note.';
		lines[3_999] = 'LineB 3999 of the note.';
		lines[5] = 'LineC 5 of the note.';
		const expected = `${lines.join('\n\n')}\n`;
		expect(session.get_markdown()).toBe(expected);
		expect(session.write_document()).toBe(expected);
	});

	it('has nothing to write ahead for an edited large note read from its text, before a flush', async () => {
		const lines = Array.from({ length: 4_000 }, (_, i) => `Line ${i} of the note.`);
		const { session, view } = await start(`${lines.join('\n\n')}\n`);
		expect(session.settle()).toBeNull();
		type_text(view, 'A', 1);
		// Only the changed block is written, at the flush.
		expect(session.settle()).toBeNull();
		expect(session.get_markdown()).toBe(`A${lines.join('\n\n')}\n`);
		const small = await start('Short note.\n');
		type_text(small.view, 'x', 1);
		expect(small.session.settle()).toBeNull();
	});

	it('serialises a note of 400,000 characters within the editor’s budget', async () => {
		const paragraph = 'word '.repeat(19) + 'end.\n\n';
		const source = paragraph.repeat(Math.ceil(400_000 / paragraph.length));
		const { session, view } = await start(source);
		type_text(view, 'x', 1);
		const started = performance.now();
		const written = session.get_markdown();
		const took = performance.now() - started;
		expect(written.startsWith('xword')).toBe(true);
		// A generous bound for a loaded test machine; `make bench` measures the real figure.
		expect(took).toBeLessThan(5_000);
	});
});

describe('editor session: operations', () => {
	it('replaces its content and counts it as loaded, clean once marked', async () => {
		const { session, dirty_changes } = await start('old\n');
		session.set_markdown('new [[Link]]\n');
		session.mark_clean();
		expect(session.is_dirty()).toBe(false);
		expect(session.get_markdown()).toBe('new [[Link]]\n');
		expect(dirty_changes.at(-1)).toBe(false);
	});

	it('keeps the text it replaced out of undo and redo; edits made after it undo back to the loaded text', async () => {
		const { session, view } = await start('mine\n');
		type_text(view, ' one', 5);
		session.run_history('undo');
		type_text(view, ' two', 5);
		session.set_markdown('disk\n');
		session.mark_clean();
		for (const step of ['undo', 'undo', 'redo', 'undo'] as const) {
			session.run_history(step);
			expect([session.get_markdown(), session.is_dirty()]).toEqual(['disk\n', false]);
		}
		type_text(view, '!', 5);
		session.run_history('undo');
		session.run_history('undo');
		expect([session.get_markdown(), session.is_dirty()]).toEqual(['disk\n', false]);
		session.run_history('redo');
		expect(session.get_markdown()).toBe('disk!\n');
	});

	it('clamps a selection to the document and inserts Markdown at the caret', async () => {
		const { session, view } = await start('ab\n');
		session.set_selection(99, 99);
		expect(view.state.selection.head).toBe(view.state.doc.content.size - 1);
		session.insert_text_at_cursor('**bold**');
		expect(session.get_markdown()).toBe('ab**bold**\n');
	});

	it('keeps the file’s line endings, byte-order mark and missing final line feed', async () => {
		const { session, view } = await start('\ufeffone\r\n\r\ntwo');
		type_text(view, '!', view.state.doc.content.size - 1);
		expect(session.get_markdown()).toBe('\ufeffone\r\n\r\ntwo!');
	});

	// Keys held while the pane loaded: an Enter among them does what the key does where the caret is.
	it.each([
		['splits a paragraph', 'Plan\n', 'Plan', ' one\ntwo', 'Plan one\n\ntwo\n'],
		['splits a paragraph at a Windows line break', 'Plan\n', 'Plan', 'a\r\nb', 'Plana\n\nb\n'],
		['continues a list item', '- one\n', 'one', '\ntwo', '- one\n- two\n'],
		['ends a list on an empty item', '- one\n', 'one', '\n\nafter', '- one\n\nafter\n'],
		['stays a line inside a code block', '```\nx\n```\n', 'x', '\ny', '```\nx\ny\n```\n'],
		['types plain text as it is', 'Plan\n', 'Plan', ' ahead', 'Plan ahead\n']
	])('types text typed ahead: %s', async (_, source, after, typed, expected) => {
		const { session, view } = await start(source);
		caret_at(view, position_of_text(view, after) + after.length);
		session.type_text(typed);
		expect(session.get_markdown()).toBe(expected);
	});

	it('does nothing after destroy, and keeps its last text', async () => {
		const { session } = await start('kept\n');
		session.destroy();
		session.set_markdown('other');
		session.focus();
		expect(session.get_markdown()).toBe('kept\n');
		expect(session.list_headings()).toEqual([]);
	});
});

describe('editor session: only to be read', () => {
	it('draws code and tables as an editing session does, without the controls that edit them', async () => {
		const note = [
			'```js\nconst a = 1;\n```',
			'<!-- fennowick:column-widths 120 96 -->\n| a | b |\n|---|---|\n| 1 | 2 |',
			'> ```\n> quoted\n> ```'
		].join('\n\n');
		const controls = '.code-block-header, .code-block-resize-handle, .table-column-handle, .table-width-reset';
		const editing = await start(note);
		const drawn = editing.view.dom.cloneNode(true) as HTMLElement;
		for (const control of drawn.querySelectorAll(controls)) control.remove();
		const reading = await start(note, { reading: true });
		expect(reading.view.dom.querySelectorAll(controls)).toHaveLength(0);
		expect(reading.view.dom.querySelector('.token')).not.toBeNull();
		expect(reading.view.dom.querySelectorAll('col')).toHaveLength(2);
		expect(reading.view.dom.innerHTML).toBe(drawn.innerHTML);
	});

	// It goes without the presets' key bindings, input rules and commands: none of them may change what it draws.
	it.each([
		[
			'headings, marks and links',
			'# One\n\n## Two *em* **strong** ~~gone~~ `code` [link](https://example.com) <https://a.org>\n'
		],
		['lists and tasks', '- a\n  - nested\n- b\n\n1. first\n2. second\n\n- [ ] open\n- [x] done\n'],
		['quotes, rules and breaks', '> quoted\n> more\n\n---\n\nline  \nbreak\\\nend\n'],
		['tables with alignment', '| left | mid | right |\n|:-----|:---:|------:|\n| 1 | 2 | 3 |\n'],
		[
			'footnotes, HTML and images',
			'Text[^1] and <b>bold</b>.\n\n[^1]: The note.\n\n<div>block</div>\n\n![alt](a.png "title")\n'
		],
		['front matter and code', '---\ntitle: x\n---\n\n```python\ndef f(x):\n    return x\n```\n']
	])('draws %s as an editing session does', async (_, note) => {
		const controls = '.code-block-header, .code-block-resize-handle, .table-column-handle, .table-width-reset';
		const editing = await start(note);
		const drawn = editing.view.dom.cloneNode(true) as HTMLElement;
		for (const control of drawn.querySelectorAll(controls)) control.remove();
		const reading = await start(note, { reading: true });
		expect(reading.view.dom.innerHTML).toBe(drawn.innerHTML);
	});
});

describe('editor session: a tree read elsewhere', () => {
	const note = [
		'---\ntitle: x\n---',
		'# Head',
		'Text with [a link][ref] and *emphasis*.',
		'```js\nconst a = 1;\n```',
		'| a | b |\n|---|---|\n| 1 | 2 |',
		'[ref]: https://example.com'
	].join('\n\n');

	it('makes the document the text would make, and writes an edit of it as it writes one of the parsed text', async () => {
		const parsed = await start(note);
		const from_tree = await start(note, { tree: Promise.resolve(parse_markdown_tree(note)) });
		// Two editors have two schemas: their documents compare as JSON.
		expect(from_tree.view.state.doc.toJSON()).toEqual(parsed.view.state.doc.toJSON());
		expect(from_tree.view.dom.innerHTML).toBe(parsed.view.dom.innerHTML);
		for (const record of [parsed, from_tree]) type_text(record.view, '!', position_of_text(record.view, 'Head') + 4);
		expect(from_tree.session.get_markdown()).toBe(parsed.session.get_markdown());
		expect(from_tree.session.get_markdown()).toBe(note.replace('# Head', '# Head!'));
	});

	it('takes its document from the tree, and parses the text itself without one', async () => {
		const reading = await start(note, { reading: true, tree: Promise.resolve(parse_markdown_tree('Other\n')) });
		expect(reading.view.state.doc.textContent).toBe('Other');
		const unread = await start(note, { reading: true, tree: Promise.resolve(null) });
		expect(unread.view.state.doc.textContent).toContain('Head');
	});
});
