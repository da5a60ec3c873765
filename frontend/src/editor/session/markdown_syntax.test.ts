import type { RemarkParser } from '@milkdown/transformer';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { editor_remark } from '../../testing/editor_session_fixture';
import { FIDELITY_CORPUS, WHOLE_NOTE_CASES, long_note } from '../../testing/markdown_corpus';
import { markdown_syntax, parse_markdown_tree } from './markdown_syntax';

/** Extensions as data: their constructs and handlers by name (closures compare by shape only). */
function shape(value: unknown): string {
	return JSON.stringify(value, (_key, inner: unknown) =>
		typeof inner === 'function' ? `fn ${(inner as { name: string }).name}` : inner
	);
}

describe('the parse step of the editor, on its own', () => {
	let remark: RemarkParser;
	let destroy: () => Promise<unknown>;
	beforeAll(async () => {
		const built = await editor_remark();
		remark = built.remark;
		destroy = () => built.editor.destroy();
	});
	afterAll(() => destroy());

	it.each(Object.entries({ ...FIDELITY_CORPUS, 'the long note': long_note(), ...WHOLE_NOTE_CASES }))(
		"%s: reads the very tree the editor's parser reads, also once copied to another thread",
		(_name, markdown) => {
			expect(structuredClone(parse_markdown_tree(markdown))).toStrictEqual(remark.parse(markdown));
		}
	);

	it("has the editor's syntax extensions and settings, in the editor's order", () => {
		remark.freeze();
		for (const key of ['micromarkExtensions', 'fromMarkdownExtensions', 'settings'] as const) {
			expect(shape(markdown_syntax.data(key)), key).toBe(shape(remark.data(key)));
		}
	});
});
