// Figures of what a save writes, run by `make bench` (SAVE_FIGURES=1): it prints numbers and asserts
// none. Over the Markdown documentation shipped in the installed npm packages (READMEs, changelogs,
// licences; one copy of each text), a word is typed at the start, in a middle block and at the end
// of each file, one at a time, and the saved text is compared with the opened one, beside the
// serializer's text of the whole edited document (how every edit was saved before). Then a 1 MB
// note: one keystroke and the text a save writes, timed against the whole document written by the
// serializer in parts, alternating in one run. Last, edits of other kinds (a block deleted, a
// paragraph added, a word made bold, a paragraph split, a range across blocks deleted) on the first
// hundred files: how many saved texts read back as the edited document, beside the whole-document
// text.
import { afterAll, describe, it } from 'vitest';
import type { Node } from '@milkdown/prose/model';
import { TextSelection, type Transaction } from '@milkdown/prose/state';
import { open_session, type_text } from '../../testing/editor_session_fixture';
import { check_edit, type EditResult } from '../../testing/fidelity_fixture';
import { node_files, package_documents } from '../../testing/node_files';
import { BlockWriter } from '../session/block_writer';

const RUN = (import.meta.env.SAVE_FIGURES ?? '') !== '';
const MODULES = String(import.meta.env.SAVE_FIGURES_MODULES ?? 'node_modules');
const RUNS = Number(import.meta.env.SAVE_FIGURES_RUNS ?? 7);
const node = RUN ? await node_files() : null;
const documents = node === null ? [] : package_documents(node, MODULES);

const percent = (part: number, whole: number) =>
	`${part} of ${whole} (${((100 * part) / Math.max(1, whole)).toFixed(1)} %)`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

describe.runIf(RUN)('figures of saved notes', () => {
	const by_file = new Map<string, EditResult[]>();
	afterAll(() => {
		const files = [...by_file.entries()].filter(([, edits]) => edits.some((edit) => !edit.skipped));
		const all = (test: (edit: EditResult) => boolean) =>
			files.filter(([, edits]) => edits.every((edit) => edit.skipped || test(edit))).length;
		const edits = files.flatMap(([, list]) => list.filter((edit) => !edit.skipped));
		const each = (test: (edit: EditResult) => boolean) => edits.filter(test).length;
		const lines = [
			`Saved after one word typed, ${files.length} package documents (${edits.length} edits: start, middle, end):`,
			`  files byte-identical outside the edited block:  written from the text ${percent(
				all((e) => e.only_block_changed),
				files.length
			)}` +
				`   whole document serialised ${percent(
					all((e) => e.whole_only_block_changed),
					files.length
				)}`,
			`  files rendering the same apart from the word:    written from the text ${percent(
				all((e) => e.renders_same),
				files.length
			)}` +
				`   whole document serialised ${percent(
					all((e) => e.whole_renders_same),
					files.length
				)}`,
			`  edits byte-identical outside the edited block:  written from the text ${percent(
				each((e) => e.only_block_changed),
				edits.length
			)}` +
				`   whole document serialised ${percent(
					each((e) => e.whole_only_block_changed),
					edits.length
				)}`
		];
		for (const [name, list] of files)
			for (const edit of list)
				if (!edit.skipped && (!edit.only_block_changed || !edit.renders_same))
					lines.push(
						`  differs: ${name} (${edit.place})${edit.first_difference === null ? '' : `\n    ${edit.first_difference}`}`
					);
		console.info(lines.join('\n'));
	});

	it.each(documents)('%s', { timeout: 120_000 }, async (name, markdown) => {
		const edits: EditResult[] = [];
		for (const place of ['start', 'middle', 'end'] as const) edits.push(await check_edit(markdown, place));
		by_file.set(name, edits);
	});

	it('writes texts that read back as the edited document', { timeout: 1_800_000 }, async () => {
		const text_blocks = (doc: Node) => {
			const found: number[] = [];
			doc.descendants((block, pos) => {
				if (block.isTextblock && block.firstChild?.isText === true && block.content.size > 4) found.push(pos);
				return !block.isTextblock;
			});
			return found;
		};
		const top_offset = (doc: Node, index: number) => {
			let pos = 0;
			for (let i = 0; i < index; i += 1) pos += doc.child(i).nodeSize;
			return pos;
		};
		const EDITS: [string, (doc: Node, tr: Transaction) => void][] = [
			['a block deleted', (doc, tr) => doc.childCount > 3 && tr.delete(top_offset(doc, 2), top_offset(doc, 3))],
			[
				'a paragraph added',
				(doc, tr) =>
					tr.insert(
						top_offset(doc, Math.min(2, doc.childCount)),
						doc.type.schema.nodes.paragraph.create(null, doc.type.schema.text('New'))
					)
			],
			[
				'a word made bold',
				(doc, tr) => {
					const at = text_blocks(doc)[0];
					if (at !== undefined) tr.addMark(at + 1, at + 4, doc.type.schema.marks.strong.create());
				}
			],
			[
				'a paragraph split',
				(doc, tr) => {
					const found = text_blocks(doc);
					const at = found[Math.floor(found.length / 2)];
					if (at !== undefined && doc.resolve(at + 3).parent.type.name === 'paragraph') tr.split(at + 3);
				}
			],
			[
				'a range across blocks deleted',
				(doc, tr) => {
					const found = text_blocks(doc);
					if (found.length > 4)
						tr.setSelection(TextSelection.create(doc, found[1] + 2, found[3] + 2)).deleteSelection();
				}
			]
		];
		const json = (doc: Node) => JSON.stringify(doc.toJSON());
		const read_back = async (markdown: string) => {
			const reopened = await open_session(markdown);
			const doc = json(reopened.view.state.doc);
			reopened.session.destroy();
			reopened.root.remove();
			return doc;
		};
		let count = 0;
		let ours = 0;
		let whole = 0;
		for (const [, markdown] of documents.slice(0, 100)) {
			for (const [, edit] of EDITS) {
				const opened = await open_session(markdown);
				try {
					const tr = opened.view.state.tr;
					try {
						edit(opened.view.state.doc, tr);
					} catch {
						// Not an edit this document allows there (a split in a table cell).
						continue;
					}
					if (!tr.docChanged) continue;
					opened.view.dispatch(tr);
					const edited = json(opened.view.state.doc);
					count += 1;
					if ((await read_back(opened.session.get_markdown())) === edited) ours += 1;
					if ((await read_back(opened.session.write_document())) === edited) whole += 1;
				} finally {
					opened.session.destroy();
					opened.root.remove();
				}
			}
		}
		console.info(
			`Edits of five kinds on ${Math.min(100, documents.length)} documents, saved texts that read back as the edited document: ` +
				`written from the text ${percent(ours, count)}, whole document serialised ${percent(whole, count)}`
		);
	});

	it('saves a 1 MB note after one keystroke', { timeout: 600_000 }, async () => {
		const paragraphs: string[] = [];
		for (let i = 1; i <= 10_000; i += 1)
			paragraphs.push(`Paragraph ${i} of the large note, with enough words to make the whole about one megabyte long.`);
		const { session, view, root } = await open_session(`# Large note\n\n${paragraphs.join('\n\n')}\n`);
		try {
			const ours: number[] = [];
			const whole: number[] = [];
			for (let run = 0; run < RUNS; run += 1) {
				type_text(view, 'x', view.state.doc.content.size - 1);
				let started = performance.now();
				session.get_markdown();
				ours.push(performance.now() - started);
				// Before, a save after a keystroke wrote every block, in parts, with nothing written ahead.
				started = performance.now();
				new BlockWriter().write(view.state.doc, (doc) => session.write_document(doc));
				whole.push(performance.now() - started);
			}
			const a = median(ours);
			const b = median(whole);
			console.info(
				`1 MB note, the text of a save after one keystroke (median of ${RUNS}, alternating): ` +
					`written from the text ${a.toFixed(1)} ms, whole document serialised ${b.toFixed(1)} ms (${(b / a).toFixed(0)}x)`
			);
		} finally {
			session.destroy();
			root.remove();
		}
	});
});
