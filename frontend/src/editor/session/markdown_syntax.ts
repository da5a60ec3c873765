import type { Root } from 'mdast';
import type { Construct, TokenizeContext } from 'micromark-util-types';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { FRONT_MATTER_FENCES } from '../frontmatter/syntax';
// Parsing a long note stays linear.
import './tail_edit_map';

// The syntax the editor reads, in the order its plugins add it: front matter, then GFM. Only the
// parse: the editor's own transforms run on the tree afterwards. Nothing here touches the page, so
// a worker can run it.
export const markdown_syntax = unified()
	.use(remarkParse)
	.use(remarkFrontmatter, FRONT_MATTER_FENCES)
	.use(remarkGfm)
	.freeze();

/** The syntax tree of a note, as the editor's own parse step reads it. */
export function parse_markdown_tree(markdown: string): Root {
	return markdown_syntax.parse(markdown);
}

/** Labels defined in a text, normalised as the parser holds them: of links and of footnotes. */
export interface DefinedLabels {
	links: string[];
	footnotes: string[];
}

interface LabelledParser {
	defined: string[];
	gfmFootnotes?: string[];
}

// The parse in progress: the labels it starts with, and its parser once it starts reading.
let reading: { labels: DefinedLabels; parser: LabelledParser | null } | null = null;

// Tried at the start of every block, it takes hold of the parser at the first and gives it the
// labels: the parser reads references only once all blocks are read, so every one of them sees
// the labels as it sees those defined in the text itself.
const take_labels: Construct = {
	name: 'partLabels',
	tokenize(this: TokenizeContext, _effects, _ok, nok) {
		if (reading !== null && reading.parser === null) {
			const parser = this.parser as unknown as LabelledParser;
			reading.parser = parser;
			parser.defined.push(...reading.labels.links);
			parser.gfmFootnotes ??= [];
			parser.gfmFootnotes.push(...reading.labels.footnotes);
		}
		return nok;
	}
};

const part_syntax = markdown_syntax()
	.data('micromarkExtensions', [
		...(markdown_syntax.data('micromarkExtensions') ?? []),
		{ flowInitial: { null: take_labels } }
	])
	.freeze();

/**
 * The syntax tree of a part of a note whose references may use `labels`, defined elsewhere in the
 * note, with the labels defined once it is read: those and the part's own.
 */
export function parse_labelled_tree(markdown: string, labels: DefinedLabels): { tree: Root; labels: DefinedLabels } {
	const state = { labels, parser: null as LabelledParser | null };
	reading = state;
	try {
		const tree = part_syntax.parse(markdown);
		const parser = state.parser;
		return {
			tree,
			labels: parser === null ? labels : { links: parser.defined, footnotes: parser.gfmFootnotes ?? [] }
		};
	} finally {
		reading = null;
	}
}
