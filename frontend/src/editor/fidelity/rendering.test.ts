// What an opened note shows against what its Markdown says: the CommonMark examples against their
// expected HTML, and real documentation against markdown-it (tables, strikethrough, links of bare
// addresses), both
// reduced to the same structure (blocks, marks, links, images; no styling).
import { afterAll, describe, expect, it } from 'vitest';
import MarkdownIt from 'markdown-it';
import { tests as examples } from 'commonmark-spec';
import { open_session } from '../../testing/editor_session_fixture';
import { node_files, package_documents } from '../../testing/node_files';
import { structure_of_editor, structure_of_html, type RenderedStructure } from '../../testing/rendered_structure';

const CORPUS = import.meta.glob<string>('./corpus/packages/*.md', { query: '?raw', import: 'default', eager: true });

async function shown(markdown: string): Promise<RenderedStructure> {
	const opened = await open_session(markdown);
	try {
		return structure_of_editor(opened.view.dom);
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}

// GFM reads bare web addresses as links; markdown-it's linkify comes closest.
const reference = new MarkdownIt('default', { html: true, linkify: true });

/** Compares a note's editor with a reference rendering; the differing ones by group. */
class Tally {
	same = 0;
	total = 0;
	tags_as_text = 0;
	readonly differing = new Map<string, number[] | string[]>();

	add(group: string, id: number | string, expected: RenderedStructure, actual: RenderedStructure): void {
		this.total += 1;
		this.tags_as_text += Math.max(0, actual.tags_as_text - expected.tags_as_text);
		if (expected.structure === actual.structure) {
			this.same += 1;
			return;
		}
		const list = (this.differing.get(group) ?? []) as (number | string)[];
		list.push(id);
		this.differing.set(group, list as number[]);
	}

	report(title: string): string {
		const groups = [...this.differing].map(([group, ids]) => `  ${group}: ${ids.join(', ')}`).join('\n');
		return `${title}: ${this.same} of ${this.total} show what they say; ${this.tags_as_text} pieces of HTML shown as text\n${groups}`;
	}
}

const spec = new Tally();

afterAll(() => {
	if (spec.total > 0) console.info(spec.report('CommonMark examples'));
});

describe('what an opened note shows', () => {
	// Fixed reasons some examples read otherwise here: GFM's own syntax (autolinked addresses,
	// strikethrough, tables) and a note's front matter, on purpose; the rest is counted.
	it('shows what the CommonMark examples say', { timeout: 600_000 }, async () => {
		// The CommonMark examples write tabs as arrows.
		const tabs = (text: string) => text.replace(/\u2192/g, '\t');
		for (const example of examples) {
			const expected = structure_of_html(tabs(example.html));
			spec.add(example.section, example.number, expected, await shown(tabs(example.markdown)));
		}
		expect(spec.total).toBe(652);
		expect(spec.same).toBeGreaterThanOrEqual(600);
	});

	it('shows no HTML and no comment of real documentation as text', { timeout: 600_000 }, async () => {
		const docs = new Tally();
		for (const [name, markdown] of Object.entries(CORPUS)) {
			docs.add(
				'differ',
				name.replace('./corpus/packages/', ''),
				structure_of_html(reference.render(markdown)),
				await shown(markdown)
			);
		}
		console.info(docs.report('Documentation'));
		expect(docs.tags_as_text).toBe(0);
	});
});

// RENDERING_FIGURES=1 (`make bench`) also compares the documentation of the installed npm packages
// (READMEs, changelogs, licences; one copy of each text), for the figures; nothing is asserted there.
const WIDE = (import.meta.env.RENDERING_FIGURES ?? '') !== '';
const MODULES = String(import.meta.env.RENDERING_FIGURES_MODULES ?? 'node_modules');

describe.runIf(WIDE)('what the documentation of installed packages shows', () => {
	it('compares every document', { timeout: 3_600_000 }, async () => {
		const documents = package_documents(await node_files(), MODULES);
		const docs = new Tally();
		for (const [name, markdown] of documents) {
			docs.add('differ', name, structure_of_html(reference.render(markdown)), await shown(markdown));
		}
		const report = docs.report(`Package documents below ${MODULES}`);
		console.info(WIDE_DETAILS ? report : report.split('\n')[0]);
	});
});

const WIDE_DETAILS = (import.meta.env.RENDERING_FIGURES ?? '') === 'details';
