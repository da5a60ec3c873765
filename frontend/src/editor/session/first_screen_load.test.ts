import { describe, expect, it, vi } from 'vitest';
import type { EditorPortOptions } from '../editor_types';
import { next_task } from '$shared/timing';
import { position_of_text, type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import {
	DEFINITION_CASES,
	FIDELITY_CORPUS,
	HEADER_ONLY_TABLE,
	RAGGED_TABLE,
	WHOLE_NOTE_CASES,
	long_note
} from '../../testing/markdown_corpus';
import { deferred } from '../../testing/deferred';
import { parse_markdown_tree } from './markdown_syntax';
import { part_ends, read_parts } from './markdown_parts';
import type { MarkdownPart } from '../editor_types';
import { refractor } from '../code_block/highlighter';
import { EditorView } from '@milkdown/prose/view';
import { is_loaded_content } from '../plugins/loaded_content';

const start = use_sessions();

// A worker's answer: the tree copied as a message copies it, a task later.
const OFF_THREAD: EditorPortOptions = {
	parse_markdown_tree: async (markdown) => {
		await next_task();
		return structuredClone(parse_markdown_tree(markdown));
	}
};

/** A worker's parts of a note cut wherever it may be, each copied and a task later; it fails after `fails_after` parts. */
function in_parts(fails_after = Infinity): EditorPortOptions {
	return {
		parse_markdown_parts: (markdown) => {
			const parts: MarkdownPart[] = [];
			read_parts(markdown, part_ends(markdown, 1, 1), (part) => parts.push(part));
			let given = 0;
			return async () => {
				await next_task();
				const part = parts.shift();
				if (part === undefined || given++ >= fails_after) throw new Error('the parse worker failed');
				return structuredClone(part);
			};
		}
	};
}

const IN_PARTS = in_parts();

// Where the whole note is read: on the page, or off its thread, whole or in parts.
const PARSES: [string, EditorPortOptions][] = [
	['parsed on the page', {}],
	["read off the page's thread", OFF_THREAD],
	["read off the page's thread in parts", IN_PARTS]
];

/** Opens a note first-screen first, checking what holds while only the first screen is shown. */
async function open_in_two_steps(
	markdown: string,
	chars = 1,
	options: EditorPortOptions = {}
): Promise<SessionRecord & { was_cut: boolean }> {
	const record = await start(markdown, { first_screen_chars: chars, options });
	const was_cut = record.view.state.doc.content.size < (await start(markdown)).view.state.doc.content.size;
	if (was_cut) {
		expect(record.view.editable).toBe(false);
		expect(record.session.get_markdown()).toBe(markdown);
		expect(record.session.capture_markdown().markdown).toBe(markdown);
	}
	await record.session.loaded;
	return { ...record, was_cut };
}

describe('a note shown first screen first', () => {
	const notes = Object.entries({
		...FIDELITY_CORPUS,
		...WHOLE_NOTE_CASES,
		...DEFINITION_CASES,
		'a large note': long_note()
	});
	let cut = 0;

	it.each(notes)(
		'%s ends with the very document and text a whole open gives, parsed on the page or off its thread',
		{ timeout: 60_000 },
		async (_name, markdown) => {
			const whole = await start(markdown);
			for (const [parse, options] of PARSES) {
				const record = await open_in_two_steps(markdown, 1, options);
				if (record.was_cut && options === OFF_THREAD) cut += 1;
				// Two editors have two schemas: their documents compare by content.
				expect(record.view.state.doc.toJSON(), parse).toEqual(whole.view.state.doc.toJSON());
				expect(record.view.editable, parse).toBe(true);
				expect(record.session.get_markdown(), parse).toBe(markdown);
				expect(record.session.is_dirty(), parse).toBe(false);
				expect(record.dirty_changes, parse).toEqual([]);
				expect(record.markdown_changes, parse).toEqual([]);
			}
		}
	);

	it('had somewhere to cut most of those notes, so that the comparison above is not vacuous', () => {
		expect(cut).toBeGreaterThan(notes.length / 2);
	});

	it.each([
		['its first part', 0],
		['its second part', 1],
		['its fifth part', 4]
	])(
		'reads the rest on the page when the worker fails before %s, and saves only what is typed',
		{ timeout: 60_000 },
		async (_, fails_after) => {
			const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
			try {
				for (const markdown of [
					long_note(),
					FIDELITY_CORPUS['packages/catch2--docs--tutorial.md'],
					DEFINITION_CASES['references above and below their definitions, of every kind']
				]) {
					const whole = await start(markdown);
					const record = await open_in_two_steps(markdown, 1, in_parts(fails_after));
					expect(record.was_cut).toBe(true);
					expect(record.view.state.doc.toJSON()).toEqual(whole.view.state.doc.toJSON());
					expect(record.view.editable).toBe(true);
					expect(record.session.is_dirty()).toBe(false);
					// A key at the start of the first paragraph and one at the end of the last, in both.
					for (const { view } of [whole, record]) {
						const paragraphs: number[] = [];
						view.state.doc.descendants((node, pos) => {
							if (node.type.name === 'paragraph' && node.content.size > 0) paragraphs.push(pos);
						});
						const last = paragraphs.at(-1)!;
						type_text(view, 'Z', last + 1 + view.state.doc.nodeAt(last)!.content.size);
						type_text(view, 'A', paragraphs[0] + 1);
					}
					const typed = record.session.get_markdown();
					expect(typed).toBe(whole.session.get_markdown());
					expect(typed).not.toBe(markdown);
				}
				expect(warned.mock.calls.some(([line]) => String(line).includes('Markdown parse worker failed'))).toBe(true);
			} finally {
				warned.mockRestore();
			}
		}
	);

	it.each([
		['a table with a short row', WHOLE_NOTE_CASES['a table with a short row below']],
		['a table of a header row alone', WHOLE_NOTE_CASES['a table of a header row alone below']],
		[
			'both, in a large note put in a slice at a time',
			`${long_note()}\n${'More.\n'.repeat(8_000)}\n${RAGGED_TABLE}\n\n${HEADER_ONLY_TABLE}\n\nThe end.\n`
		]
	])('leaves %s as it was read, and saves only a key typed far from it', { timeout: 60_000 }, async (_, markdown) => {
		const whole = await start(markdown);
		const read = whole.view.state.doc.toJSON();
		const opens: [string, EditorPortOptions | null][] = [['opened whole', null], ...PARSES];
		for (const [parse, options] of opens) {
			const record = options === null ? whole : await open_in_two_steps(markdown, 1, options);
			expect(record.view.state.doc.toJSON(), parse).toEqual(read);
			expect(record.session.is_dirty(), parse).toBe(false);
			const { doc } = record.view.state;
			type_text(record.view, 'Z', doc.content.size - 1);
			expect(record.session.get_markdown(), parse).toBe(`${markdown.slice(0, -1)}Z\n`);
		}
	});

	it(
		'keeps no undo step back to the first screen, and edits and saves the whole note after it',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const { session, view } = await open_in_two_steps(markdown, 1_000);
			const whole = view.state.doc;
			session.run_history('undo');
			expect(view.state.doc).toBe(whole);
			type_text(view, '!', position_of_text(view, 'Paragraph 300 ') + 'Paragraph 300'.length);
			expect(session.is_dirty()).toBe(true);
			expect(session.get_markdown()).toBe(markdown.replace('Paragraph 300 ', 'Paragraph 300! '));
		}
	);

	it(
		'puts a long note in a slice at a time, read-only until the last, the page free in between',
		{ timeout: 60_000 },
		async () => {
			const words = 'with enough words in it to make the whole note some hundreds of kilobytes long';
			const markdown = Array.from({ length: 4_000 }, (_, i) => `Paragraph ${i + 1} of a long note, ${words}.`).join(
				'\n\n'
			);
			const whole = await start(markdown);
			const record = await start(markdown, { first_screen_chars: 1_000, options: OFF_THREAD });
			// What a task of the page finds between two slices.
			const seen: [number, boolean][] = [];
			let loaded = false;
			void record.session.loaded.then(() => (loaded = true));
			while (!loaded) {
				seen.push([record.view.state.doc.childCount, record.view.editable]);
				await next_task();
			}
			const partial = seen.filter(([count]) => count > seen[0][0] && count < whole.view.state.doc.childCount);
			expect(partial.length).toBeGreaterThan(1);
			expect(partial.every(([, editable]) => !editable)).toBe(true);
			expect(record.view.state.doc.toJSON()).toEqual(whole.view.state.doc.toJSON());
			expect(record.view.editable).toBe(true);
			expect(record.dirty_changes).toEqual([]);
			expect(record.markdown_changes).toEqual([]);
		}
	);

	it.each([
		['a note short of a large one', 'in one step', long_note(), (steps: number) => steps === 1],
		['a large one', 'in slices', `${long_note()}\n\n${'More.\n'.repeat(8_000)}`, (steps: number) => steps > 1]
	])('puts the rest of %s in after its first screen %s', { timeout: 60_000 }, async (_, __, markdown, expected) => {
		const dispatch = vi.spyOn(EditorView.prototype, 'dispatch');
		try {
			const record = await start(markdown, { first_screen_chars: 1_000, options: OFF_THREAD });
			await record.session.loaded;
			expect(record.view.editable).toBe(true);
			const steps = dispatch.mock.calls.filter(([tr]) => is_loaded_content(tr) && tr.docChanged).length;
			expect(expected(steps), `${steps} steps`).toBe(true);
		} finally {
			dispatch.mockRestore();
		}
	});

	it(
		'highlights the code of a long note as a whole open does, each block once as its slice goes in',
		{ timeout: 60_000 },
		async () => {
			const markdown = Array.from(
				{ length: 1_500 },
				(_, i) =>
					`Block ${i} of a note of code, with a few words.\n\n\`\`\`js\nconst block_${i} = ${i} * 2; // ${i}\n\`\`\``
			).join('\n\n');
			const drawn = (root: HTMLElement) => [...root.querySelectorAll('pre')].map((pre) => pre.innerHTML);
			const whole = await start(markdown);
			const highlighted = new Map<string, number>();
			const highlight = refractor.highlight.bind(refractor);
			const spy = vi.spyOn(refractor, 'highlight').mockImplementation((text, language) => {
				highlighted.set(text, (highlighted.get(text) ?? 0) + 1);
				return highlight(text, language);
			});
			try {
				const record = await start(markdown, { first_screen_chars: 1_000, options: OFF_THREAD });
				await record.session.loaded;
				expect(drawn(record.root)).toEqual(drawn(whole.root));
				expect(record.root.querySelectorAll('pre .token.keyword')).toHaveLength(1_500);
				// The first screen's blocks again in the first slice, which replaces it; none after that.
				expect(highlighted.size).toBe(1_500);
				expect(Math.max(...highlighted.values())).toBeLessThanOrEqual(2);
			} finally {
				spy.mockRestore();
			}
		}
	);

	it(
		'a save taken while loading marks the whole note clean, whenever its answer comes',
		{ timeout: 60_000 },
		async () => {
			for (const answer_after_load of [false, true]) {
				const markdown = long_note();
				const record = await start(markdown, { first_screen_chars: 1_000 });
				const { markdown: saved, revision } = record.session.capture_markdown();
				expect(saved).toBe(markdown);
				if (answer_after_load) await record.session.loaded;
				record.session.mark_clean(revision);
				await record.session.loaded;
				expect(record.session.is_dirty()).toBe(false);
				expect(record.dirty_changes.filter(Boolean)).toEqual([]);
				expect(record.session.get_markdown()).toBe(markdown);
			}
		}
	);

	it(
		'closing while loading or a reload from disk while loading leaves no first screen behind',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const closed = await start(markdown, { first_screen_chars: 1_000 });
			expect(closed.session.get_markdown()).toBe(markdown);
			closed.session.destroy();
			await closed.session.loaded;
			expect(closed.session.get_markdown()).toBe(markdown);

			const reloaded = await start(markdown, { first_screen_chars: 1_000 });
			reloaded.session.set_markdown('# Other\n\nText\n');
			await reloaded.session.loaded;
			expect(reloaded.view.state.doc.textContent).toBe('OtherText');
			expect(reloaded.view.editable).toBe(true);
			expect(reloaded.session.get_markdown()).toBe('# Other\n\nText\n');
		}
	);

	it(
		'takes no edit while loading, so nothing of the first screen alone is marked unsaved',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			for (const [parse, options] of PARSES) {
				const { session, view, dirty_changes } = await start(markdown, { first_screen_chars: 1_000, options });
				const first = view.state.doc;
				const at = position_of_text(view, 'Paragraph 1 ') + 'Paragraph 1'.length;
				type_text(view, 'lost?', at);
				// Asked for by the window, not typed: done, in order, once the whole note is there.
				session.set_selection(at, at);
				session.insert_text_at_cursor('**kept**');
				expect(view.state.doc, parse).toBe(first);
				expect(session.is_dirty(), parse).toBe(false);
				await session.loaded;
				expect(dirty_changes, parse).toEqual([true]);
				expect(session.get_markdown(), parse).not.toContain('lost?');
				expect(session.get_markdown(), parse).toContain('Paragraph 1**kept** of the large note');
			}
		}
	);

	it(
		"reports the note's caret and counts only once it is whole, never those of its first screen",
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const whole = await start(markdown);
			whole.session.focus();
			const counts = whole.cursors.at(-1);
			expect(counts?.total_lines).toBeGreaterThan(1);
			const record = await start(markdown, { first_screen_chars: 1_000 });
			// Asked for while only the first screen is there: no report of it.
			record.session.focus();
			record.view.dispatch(record.view.state.tr.setSelection(record.view.state.selection));
			expect(record.cursors).toEqual([]);
			await record.session.loaded;
			expect(record.cursors.length).toBeGreaterThan(0);
			expect(record.cursors.every((cursor) => cursor.total_words === counts?.total_words)).toBe(true);
			expect(record.cursors.every((cursor) => cursor.total_lines === counts?.total_lines)).toBe(true);
		}
	);

	it(
		'applies a caret and a heading asked for while loading once the whole note is there',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const { session, view } = await start(markdown, { first_screen_chars: 1_000 });
			session.reveal_heading({ index: 0, text: 'Large note', level: 1 } as never);
			session.restore_view_state({ cursor: { anchor: 0, head: 0 }, code_block_heights: [] } as never);
			await session.loaded;
			const target = position_of_text(view, 'Paragraph 299 ');
			session.set_selection(target, target);
			expect(view.state.selection.from).toBe(target);
			expect(session.list_headings().map((h) => h.text)).toEqual(['Large note']);
		}
	);

	it(
		'parses on the page when the worker cannot start or fails, so the note still opens whole',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const whole = await start(markdown);
			const failures: [string, EditorPortOptions['parse_markdown_tree']][] = [
				[
					'cannot start',
					() => {
						throw new Error('no worker');
					}
				],
				['fails', async () => Promise.reject(new Error('the parse worker failed'))],
				[
					'answers late with a failure',
					() => new Promise((_, reject) => setTimeout(() => reject(new Error('late')), 50))
				]
			];
			const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
			try {
				for (const [how, parse_markdown_tree] of failures) {
					const record = await open_in_two_steps(markdown, 1_000, { parse_markdown_tree });
					expect(record.was_cut, how).toBe(true);
					expect(record.view.state.doc.toJSON(), how).toEqual(whole.view.state.doc.toJSON());
					expect(record.view.editable, how).toBe(true);
					expect(record.session.is_dirty(), how).toBe(false);
				}
				await vi.waitFor(() =>
					expect(
						warned.mock.calls.filter(([line]) => String(line).includes('Markdown parse worker failed'))
					).toHaveLength(3)
				);
			} finally {
				warned.mockRestore();
			}
		}
	);

	it(
		'ends the worker when the note closes or reloads while it parses, and takes nothing from it afterwards',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			for (const leave of ['close', 'reload'] as const) {
				const answer = deferred<ReturnType<typeof parse_markdown_tree>>();
				let signal: AbortSignal | null = null;
				const record = await start(markdown, {
					first_screen_chars: 1_000,
					options: {
						parse_markdown_tree: (_text, given) => {
							signal = given;
							return answer.promise;
						}
					}
				});
				if (leave === 'close') record.session.destroy();
				else record.session.set_markdown('# Other\n');
				expect(signal!.aborted, leave).toBe(true);
				answer.resolve(parse_markdown_tree(markdown));
				await record.session.loaded;
				expect(record.session.get_markdown(), leave).toBe(leave === 'close' ? markdown : '# Other\n');
				if (leave === 'reload') expect(record.view.state.doc.textContent).toBe('Other');
			}
		}
	);

	it(
		'takes nothing more from the parts once the note closes or reloads on the way, and leaves a reloaded note editable',
		{ timeout: 60_000 },
		async () => {
			const markdown = long_note();
			const errors = vi.spyOn(console, 'error');
			try {
				for (const leave of ['close', 'reload'] as const) {
					const parts: MarkdownPart[] = [];
					read_parts(markdown, part_ends(markdown, 1_000, 1_000), (part) => parts.push(part));
					let given = 0;
					let placed_first: () => void = () => {};
					const first_placed = new Promise<void>((resolve) => (placed_first = resolve));
					const record = await start(markdown, {
						first_screen_chars: 1_000,
						options: {
							// The first part at once, then none until the parse is cancelled, as a worker ended then.
							parse_markdown_parts: (_text, signal) => async () => {
								if (given++ === 0) return structuredClone(parts[0]);
								placed_first();
								return new Promise((_, reject) =>
									signal.addEventListener('abort', () => reject(new Error('the parse was cancelled')))
								);
							}
						}
					});
					await first_placed;
					if (leave === 'close') record.session.destroy();
					else record.session.set_markdown('# Other\n');
					await record.session.loaded;
					expect(given, leave).toBe(2);
					expect(record.session.get_markdown(), leave).toBe(leave === 'close' ? markdown : '# Other\n');
					if (leave === 'reload') {
						expect(record.view.state.doc.textContent).toBe('Other');
						expect(record.view.editable).toBe(true);
					}
				}
				expect(errors).not.toHaveBeenCalled();
			} finally {
				errors.mockRestore();
			}
		}
	);
});
