import * as model from '@milkdown/prose/model';
import { Schema, type Node } from '@milkdown/prose/model';
import * as state from '@milkdown/prose/state';
import { EditorState, type Transaction } from '@milkdown/prose/state';
import * as transform from '@milkdown/prose/transform';
import * as installed from '@milkdown/prose/view';
import { describe, expect, it } from 'vitest';
import installed_code from '../../node_modules/prosemirror-view/dist/index.js?raw';
import { is_prosemirror_view, pre_match_on_views } from '../../vite/prosemirror_pre_match';

/** The installed view module as the build patches it, on the very modules the test's own view uses. */
function patched_view(): typeof installed {
	const modules: Record<string, unknown> = {
		'prosemirror-state': state,
		'prosemirror-model': model,
		'prosemirror-transform': transform
	};
	const body = pre_match_on_views(installed_code)
		.replace(
			/^import \{([^}]+)\} from '([a-z-]+)';$/gm,
			(_, names: string, name: string) => `const {${names}} = modules['${name}'];`
		)
		.replace(/^export \{([^}]+)\};$/m, (_, names: string) => `return {${names}};`);
	return new Function('modules', body)(modules) as typeof installed;
}

const schema = new Schema({
	nodes: {
		doc: { content: 'block+' },
		paragraph: { group: 'block', content: 'inline*', toDOM: () => ['p', 0] },
		heading: { group: 'block', content: 'inline*', toDOM: () => ['h1', 0] },
		quote: { group: 'block', content: 'block+', toDOM: () => ['blockquote', 0] },
		text: { group: 'inline' }
	},
	marks: { strong: { toDOM: () => ['strong', 0] }, em: { toDOM: () => ['em', 0] } }
});

function paragraph(text: string): Node {
	return schema.nodes.paragraph.create(null, schema.text(text));
}

function note(): Node {
	const blocks = [schema.nodes.heading.create(null, schema.text('Title'))];
	for (let i = 1; i <= 60; i += 1) blocks.push(paragraph(`Paragraph ${i}`));
	blocks.splice(20, 0, schema.nodes.quote.create(null, [paragraph('Quoted one'), paragraph('Quoted two')]));
	return schema.nodes.doc.create(null, blocks);
}

/** Position just inside the end of top-level block `index`. */
function end_of(doc: Node, index: number): number {
	let pos = 0;
	for (let i = 0; i <= index; i += 1) pos += doc.child(i).nodeSize;
	return pos - 1;
}

function start_of(doc: Node, index: number): number {
	return end_of(doc, index) - doc.child(index).nodeSize + 1;
}

const EDITS: [string, (tr: Transaction) => Transaction][] = [
	['a key in the first paragraph', (tr) => tr.insertText('x', end_of(tr.doc, 1))],
	['a key in the middle', (tr) => tr.insertText('x', end_of(tr.doc, 30))],
	['a key in the last paragraph', (tr) => tr.insertText('x', end_of(tr.doc, tr.doc.childCount - 1))],
	['a key inside a quote', (tr) => tr.insertText('x', start_of(tr.doc, 20) + 11)],
	['a block removed near the top', (tr) => tr.delete(start_of(tr.doc, 2), end_of(tr.doc, 2) + 1)],
	['a block put in near the top', (tr) => tr.insert(start_of(tr.doc, 3), paragraph('New'))],
	[
		'a block moved down',
		(tr) => {
			const block = tr.doc.child(4);
			tr.delete(start_of(tr.doc, 4), end_of(tr.doc, 4) + 1);
			return tr.insert(start_of(tr.doc, 10), block);
		}
	],
	['the same block twice in a row', (tr) => tr.insert(start_of(tr.doc, 6), tr.doc.child(6))],
	[
		'a mark over the ends of two blocks',
		(tr) => tr.addMark(end_of(tr.doc, 7) - 3, start_of(tr.doc, 9) + 2, schema.marks.strong.create())
	],
	[
		'two marks inside one block',
		(tr) =>
			tr
				.addMark(start_of(tr.doc, 12), end_of(tr.doc, 12), schema.marks.em.create())
				.addMark(start_of(tr.doc, 12) + 2, start_of(tr.doc, 12) + 5, schema.marks.strong.create())
	],
	['a block split in two', (tr) => tr.split(start_of(tr.doc, 15) + 4)],
	['blocks joined', (tr) => tr.join(end_of(tr.doc, 16) + 1)],
	[
		'the last blocks replaced',
		(tr) =>
			tr.replaceWith(start_of(tr.doc, tr.doc.childCount - 3), tr.doc.content.size, [
				paragraph('End one'),
				paragraph('End two')
			])
	],
	['the whole note replaced by its own blocks', (tr) => tr.replaceWith(0, tr.doc.content.size, tr.doc.content)]
];

/** Per DOM node under the editor, in order: its text, and whether it is the node drawn before. */
function drawn(root: HTMLElement, before: Set<globalThis.Node>): [string, boolean][] {
	const nodes: [string, boolean][] = [];
	const walker = document.createTreeWalker(root);
	for (let node = walker.nextNode(); node !== null; node = walker.nextNode())
		nodes.push([node.nodeName + ':' + (node.nodeType === 3 ? node.nodeValue : ''), before.has(node)]);
	return nodes;
}

function all_nodes(root: HTMLElement): Set<globalThis.Node> {
	const nodes = new Set<globalThis.Node>();
	const walker = document.createTreeWalker(root);
	for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) nodes.add(node);
	return nodes;
}

describe('the view update with its pairing kept on the views, as the build patches it', () => {
	it('patches the installed module, and refuses one whose texts differ', () => {
		expect(is_prosemirror_view('/app/node_modules/prosemirror-view/dist/index.js')).toBe(true);
		expect(is_prosemirror_view('/app/node_modules/prosemirror-view/dist/index.js?raw')).toBe(false);
		expect(is_prosemirror_view('/app/node_modules/prosemirror-state/dist/index.js')).toBe(false);
		expect(pre_match_on_views(installed_code)).not.toContain('matched = new Map');
		expect(() => pre_match_on_views(installed_code.replace('matched = new Map', 'matched = new WeakMap'))).toThrow(
			/pre-match patch/
		);
		expect(() => pre_match_on_views(installed_code + '\nfunction preMatch(frag, parentDesc) {}')).toThrow(
			/pre-match patch/
		);
	});

	it('draws and keeps the same DOM as the installed module after every kind of edit', () => {
		const patched = patched_view();
		const views = [installed.EditorView, patched.EditorView].map((View) => {
			const place = document.createElement('div');
			document.body.append(place);
			return new View(place, { state: EditorState.create({ doc: note() }) });
		});
		for (const [name, edit] of EDITS) {
			const results = views.map((view) => {
				const before = all_nodes(view.dom);
				view.dispatch(edit(view.state.tr));
				return { html: view.dom.innerHTML, drawn: drawn(view.dom, before) };
			});
			expect(results[1].html, name).toBe(results[0].html);
			expect(results[1].drawn, name).toEqual(results[0].drawn);
			// Most of the note stays as it was drawn.
			expect(results[1].drawn.filter(([, kept]) => kept).length, name).toBeGreaterThan(results[1].drawn.length / 2);
		}
		for (const view of views) view.destroy();
	});
});
