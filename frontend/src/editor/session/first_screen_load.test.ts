import { describe, expect, it } from 'vitest';
import { position_of_text, type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';

const start = use_sessions();

const CORPUS = import.meta.glob<string>('../fidelity/corpus/**/*.md', {
	query: '?raw',
	import: 'default',
	eager: true
});

// The shape of the large note the benchmarks open, smaller, with some constructs between its paragraphs.
function large_note(): string {
	const blocks = ['---\ntitle: large\n---', '# Large note'];
	for (let i = 1; i <= 300; i += 1) {
		blocks.push(`Paragraph ${i} of the large note, with [a link](https://example.com/${i}) and *some* words.`);
		if (i % 50 === 0)
			blocks.push(
				'```js\nconst a = 1;\n\nconst b = 2;\n```',
				'- one\n\n- two\n\n  more',
				'| a | b |\n| - | - |\n| 1 | 2 |'
			);
	}
	return `${blocks.join('\n\n')}\n`;
}

/** Opens a note first-screen first, checking what holds while only the first screen is shown. */
async function open_in_two_steps(markdown: string, chars = 1): Promise<SessionRecord & { was_cut: boolean }> {
	const record = await start(markdown, { first_screen_chars: chars });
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
	const notes = Object.entries({ ...CORPUS, 'a large note': large_note() });
	let cut = 0;

	it.each(notes)(
		'%s ends with the very document and text a whole open gives',
		{ timeout: 60_000 },
		async (name, markdown) => {
			const whole = await start(markdown);
			const record = await open_in_two_steps(markdown);
			if (record.was_cut) cut += 1;
			// Two editors have two schemas: their documents compare by content.
			expect(record.view.state.doc.toJSON()).toEqual(whole.view.state.doc.toJSON());
			expect(record.view.editable).toBe(true);
			expect(record.session.get_markdown()).toBe(markdown);
			expect(record.session.is_dirty()).toBe(false);
			expect(record.dirty_changes).toEqual([]);
			expect(record.markdown_changes).toEqual([]);
		}
	);

	it('had somewhere to cut most of those notes, so that the comparison above is not vacuous', () => {
		expect(cut).toBeGreaterThan(notes.length / 2);
	});

	it(
		'keeps no undo step back to the first screen, and edits and saves the whole note after it',
		{ timeout: 60_000 },
		async () => {
			const markdown = large_note();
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
		'a save taken while loading marks the whole note clean, whenever its answer comes',
		{ timeout: 60_000 },
		async () => {
			for (const answer_after_load of [false, true]) {
				const markdown = large_note();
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
			const markdown = large_note();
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
			const markdown = large_note();
			const { session, view, dirty_changes } = await start(markdown, { first_screen_chars: 1_000 });
			const first = view.state.doc;
			const at = position_of_text(view, 'Paragraph 1 ') + 'Paragraph 1'.length;
			type_text(view, 'lost?', at);
			// Asked for by the window, not typed: done, in order, once the whole note is there.
			session.set_selection(at, at);
			session.insert_text_at_cursor('**kept**');
			expect(view.state.doc).toBe(first);
			expect(session.is_dirty()).toBe(false);
			await session.loaded;
			expect(dirty_changes).toEqual([true]);
			expect(session.get_markdown()).not.toContain('lost?');
			expect(session.get_markdown()).toContain('Paragraph 1**kept** of the large note');
		}
	);

	it(
		'applies a caret and a heading asked for while loading once the whole note is there',
		{ timeout: 60_000 },
		async () => {
			const markdown = large_note();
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
});
