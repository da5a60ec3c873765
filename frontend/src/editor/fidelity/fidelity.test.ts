import { afterAll, describe, expect, it } from 'vitest';
import { check_edit, check_fidelity, type EditResult, type FidelityResult } from '../../testing/fidelity_fixture';
import { node_files } from '../../testing/node_files';

// Real Markdown from installed packages' documentation and a hand-written file per construct.
const CORPUS = import.meta.glob<string>('./corpus/**/*.md', { query: '?raw', import: 'default', eager: true });

/**
 * Files whose written Markdown renders differently, with the reason. Every one is a change of
 * form the reader does not see, or an artefact of the renderer used for the comparison.
 */
const KNOWN_DIFFERENCES: Record<string, string> = {
	'./corpus/packages/python3-pip--html--installation.md':
		'the comparison renderer drops the line breaks of a fenced code block that directly follows a link definition; the written file inlines the definitions',
	'./corpus/packages/python3-pip--html--getting-started.md': 'as above: a fenced code block after a link definition',
	'./corpus/constructs/table_widths.md':
		'a widths comment written over several lines is written again on one line (a comment no reader shows)',
	'./corpus/constructs/links.md':
		'a link around bold text is written as bold text around the link (marks keep no nesting order)'
};

const results: FidelityResult[] = [];
const edits: EditResult[] = [];
const PLACES = ['start', 'middle', 'end'] as const;

afterAll(() => {
	const count = (test: (result: FidelityResult) => boolean) => results.filter(test).length;
	const edited = edits.filter((edit) => !edit.skipped);
	const share = (test: (edit: EditResult) => boolean) => edited.filter(test).length;
	console.info(
		`fidelity: ${results.length} files, ${count((r) => r.byte_identical)} byte-identical after typing and deleting a character, ` +
			`${count((r) => r.html_equivalent)} render the same HTML after an edit, ${count((r) => r.stable)} stable on a second save; ` +
			`${edited.length} edits, ${share((e) => e.only_block_changed)} changed only the edited block, ` +
			`${share((e) => e.renders_same)} render the same apart from the word`
	);
});

/** A word typed at the start, in the middle and at the end changes only its block, and only by the word. */
async function expect_local_edits(markdown: string, renders_same: boolean): Promise<void> {
	for (const place of PLACES) {
		const edit = await check_edit(markdown, place);
		edits.push(edit);
		if (edit.skipped) continue;
		expect(edit.only_block_changed, `${place}: ${edit.saved}`).toBe(true);
		expect(edit.second_save_same, place).toBe(true);
		if (renders_same) expect(edit.first_difference, place).toBeNull();
	}
}

describe('fidelity of opened and edited notes', () => {
	it.each(Object.entries(CORPUS))('%s', { timeout: 60_000 }, async (name, markdown) => {
		const result = await check_fidelity(name, markdown);
		results.push(result);
		expect(result.never_dirty_unedited).toBe(true);
		expect(result.byte_identical).toBe(true);
		expect(result.stable).toBe(true);
		if (name in KNOWN_DIFFERENCES) expect(result.html_equivalent, KNOWN_DIFFERENCES[name]).toBe(false);
		else expect(result.first_difference).toBeNull();
		await expect_local_edits(markdown, true);
	});

	it('keeps a CRLF note with a byte-order mark and no final line feed', async () => {
		const result = await check_fidelity('crlf', '\ufeff# Title\r\n\r\n- a\r\n- b\r\n\r\nText');
		expect(result).toMatchObject({
			byte_identical: true,
			html_equivalent: true,
			stable: true
		});
		await expect_local_edits('\ufeff# Title\r\n\r\n- a\r\n- b\r\n\r\nText', true);
	});
});

// FIDELITY_DIR=/usr/share/doc runs the same check over every Markdown file below a folder (gzipped
// ones too) and prints what renders differently; only byte identity and stability must hold there.
const WIDE_DIR: string = import.meta.env.FIDELITY_DIR ?? '';

const wide = WIDE_DIR === '' ? null : await node_files();

function markdown_files_below(folder: string): string[] {
	if (wide === null) return [];
	return wide.fs
		.readdirSync(folder, { withFileTypes: true, recursive: true })
		.filter((entry) => entry.isFile() && /\.(md|markdown)(\.gz)?$/.test(entry.name))
		.map((entry) => `${entry.parentPath}/${entry.name}`)
		.sort();
}

describe.runIf(wide !== null)('fidelity over a folder of Markdown', () => {
	const files = markdown_files_below(WIDE_DIR);
	const differing: string[] = [];
	afterAll(() => {
		if (differing.length > 0) console.info(`render differently after an edit:\n${differing.join('\n')}`);
	});
	it.each(files)('%s', { timeout: 120_000 }, async (file) => {
		const bytes = wide!.fs.readFileSync(file);
		const markdown = new TextDecoder().decode(file.endsWith('.gz') ? wide!.zlib.gunzipSync(bytes) : bytes);
		const result = await check_fidelity(file, markdown);
		results.push(result);
		if (!result.html_equivalent) differing.push(`${file}: ${result.first_difference}`);
		expect(result.never_dirty_unedited).toBe(true);
		expect(result.byte_identical).toBe(true);
		expect(result.stable).toBe(true);
		await expect_local_edits(markdown, false);
	});
});
