import type { Node } from '@milkdown/prose/model';
import { describe, expect, it } from 'vitest';
import { type_text, use_sessions } from '../../testing/editor_session_fixture';
import { BlockWriter } from './block_writer';

const start = use_sessions();
const MARK = '\ue000fennowick block end\ue001';

/** A stand-in for the serializer that records the blocks of every document it is given. */
function recording_writer() {
	const seen: string[][] = [];
	const write = (doc: Node) => {
		const blocks: string[] = [];
		doc.forEach((block) => blocks.push(block.textContent));
		seen.push(blocks);
		return `${blocks.join('\n\n')}\n`;
	};
	return { seen, write };
}

describe('block writer', () => {
	it('writes again only the run of blocks an edit changed', async () => {
		const { view } = await start('# Title\n\nfirst\n\nsecond\n\n- a\n- b\n\nthird\n');
		const writer = new BlockWriter();
		const { seen, write } = recording_writer();
		expect(writer.write(view.state.doc, write)).toBe('Title\n\nfirst\n\nsecond\n\nab\n\nthird\n');
		expect(seen).toHaveLength(1);
		type_text(view, '!', view.state.doc.resolve(1).end() + 0);
		type_text(view, '?', view.state.doc.content.size - 1);
		seen.length = 0;
		expect(writer.write(view.state.doc, write)).toBe('Title!\n\nfirst\n\nsecond\n\nab\n\nthird?\n');
		expect(seen.map((blocks) => blocks.length)).toEqual([4]);
		expect(seen[0].filter((text) => !text.includes('\ue000'))).toEqual(['Title!', 'third?']);
		// Nothing changed: nothing is written.
		seen.length = 0;
		writer.write(view.state.doc, write);
		expect(seen).toEqual([]);
		writer.clear();
		writer.write(view.state.doc, write);
		expect(seen).toHaveLength(1);
	});

	// Documents whose blocks affect how their neighbours are written, each with an edit at its start,
	// in the middle and at its end, and empty paragraphs (two presses of Enter) put in between.
	it.each([
		['lists one after another', '- a\n- b\n\n* c\n* d\n\n1. e\n2. f\n\n1) g\n\npara\n\n- h\n'],
		['indented code after a list', '- a\n- b\n\n<!---->\n\n    code\n\n    more code\n\ntext\n'],
		[
			'raw HTML and a rule after a paragraph',
			'text\n\n<div>\nblock\n</div>\n\nmore\n\n***\n\n# Heading\n\n> quote\n\n> quote\n'
		],
		['front matter and a table', '---\ntitle: x\n---\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nafter\n'],
		['hard breaks and trailing spaces', 'one\\\ntwo  \nthree\n\nfour\n']
	])('gives the whole-document text for %s', async (_name, source) => {
		const { session, view } = await start(source);
		const empty = () => view.state.schema.nodes.paragraph.create();
		const sizes: number[] = [];
		view.state.doc.forEach((_block, offset) => sizes.push(offset));
		view.dispatch(view.state.tr.insert(sizes[Math.floor(sizes.length / 2)], [empty(), empty()]));
		view.dispatch(view.state.tr.insert(view.state.doc.content.size, empty()));
		// The serializer as the session runs it; counted when it is given a document whole.
		let whole = 0;
		const write = (doc: Node) => {
			if (!doc.textContent.includes(MARK)) whole += 1;
			return session.write_document(doc);
		};
		const writer = new BlockWriter();
		for (const at of [1, Math.floor(view.state.doc.content.size / 2), view.state.doc.content.size - 2]) {
			if (view.state.doc.resolve(at).parent.inlineContent) type_text(view, 'z', at);
			expect(writer.write(view.state.doc, write)).toBe(session.write_document());
		}
		expect(whole).toBe(0);
	});

	it('writes a note that holds its cut mark whole, as the serializer does', async () => {
		const mark = MARK;
		const { view } = await start(`one\n\n${mark}\n\ntwo ${mark}\n\nfour\n`);
		type_text(view, 'x', 4);
		const { seen, write } = recording_writer();
		expect(new BlockWriter().write(view.state.doc, write)).toBe(`onex\n\n${mark}\n\ntwo ${mark}\n\nfour\n`);
		// The cut was refused and the document written whole.
		expect(seen.at(-1)).toEqual(['onex', mark, `two ${mark}`, 'four']);
	});
});
