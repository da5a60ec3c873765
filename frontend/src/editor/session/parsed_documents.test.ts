import { describe, expect, it } from 'vitest';
import { type_text, use_sessions } from '../../testing/editor_session_fixture';
import { ParsedDocuments } from './parsed_documents';

const CONSTRUCTS = import.meta.glob<string>('../fidelity/corpus/constructs/*.md', {
	query: '?raw',
	import: 'default',
	eager: true
});

const start = use_sessions();

describe('ParsedDocuments', () => {
	it('gives a document back only for the same text of the same note in the same vault', async () => {
		const documents = new ParsedDocuments();
		const { view } = await start('# Plan\n\ntext\n', { note_path: 'plan.md', documents });
		expect(documents.size).toBe(1);
		const cases: [string | null, string, string, boolean][] = [
			['v1', 'plan.md', '# Plan\n\ntext\n', true],
			['v1', 'plan.md', '# Plan\n\ntext!\n', false],
			['v1', 'other.md', '# Plan\n\ntext\n', false],
			['v2', 'plan.md', '# Plan\n\ntext\n', false],
			[null, 'plan.md', '# Plan\n\ntext\n', false]
		];
		for (const [vault_id, note_path, markdown, found] of cases) {
			expect(documents.take(vault_id, note_path, markdown) !== null, `${vault_id} ${note_path}`).toBe(found);
		}
		expect(documents.take('v1', 'plan.md', '# Plan\n\ntext\n')).toEqual(view.state.doc.toJSON());
	});

	it('keeps the 64 notes used last, within two million characters', async () => {
		const { view } = await start('one\n');
		const doc = view.state.doc;
		const documents = new ParsedDocuments();
		for (let i = 0; i < 65; i += 1) documents.keep('v1', `n${i}.md`, 'one\n', doc);
		expect(documents.size).toBe(64);
		expect(documents.take('v1', 'n0.md', 'one\n')).toBeNull();
		// Taking a note makes it the most recently used.
		expect(documents.take('v1', 'n1.md', 'one\n')).not.toBeNull();
		const big = new ParsedDocuments();
		big.keep('v1', 'a.md', 'x'.repeat(1_200_000), doc);
		big.keep('v1', 'b.md', 'y'.repeat(900_000), doc);
		expect(big.take('v1', 'a.md', 'x'.repeat(1_200_000))).toBeNull();
		expect(big.take('v1', 'b.md', 'y'.repeat(900_000))).not.toBeNull();
		big.keep('v1', 'c.md', 'z'.repeat(2_000_001), doc);
		expect([big.size, big.take('v1', 'c.md', 'z'.repeat(2_000_001))]).toEqual([1, null]);
	});

	it.each(Object.entries(CONSTRUCTS))(
		'opens %s again from the kept document exactly as a fresh parse, and edits it alike',
		async (_name, markdown) => {
			const documents = new ParsedDocuments();
			const first = await start(markdown, { note_path: 'note.md', documents });
			const again = await start(markdown, { note_path: 'note.md', documents });
			const parsed = await start(markdown, { note_path: 'note.md' });
			expect(again.root.innerHTML).toBe(parsed.root.innerHTML);
			expect(again.view.state.doc.toJSON()).toEqual(parsed.view.state.doc.toJSON());
			for (const record of [again, parsed]) {
				expect(record.session.is_dirty()).toBe(false);
				expect(record.session.get_markdown()).toBe(markdown);
				type_text(record.view, 'Z', 1);
			}
			expect(again.session.get_markdown()).toBe(parsed.session.get_markdown());
			first.session.destroy();
		}
	);
});
