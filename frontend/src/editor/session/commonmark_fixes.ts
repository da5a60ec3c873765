import { codeBlockSchema, imageSchema, paragraphSchema } from '@milkdown/preset-commonmark';
import type { MilkdownPlugin } from '@milkdown/ctx';
import { $remark } from '@milkdown/utils';
import { link_with_reference, remark_bare_links, remark_reference_links } from './reference_links';

// Corrections to the CommonMark preset where it would change a note's meaning on a save.

/** An image without a title is read with an empty title; the preset would drop the image. */
export const image_with_optional_title = imageSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		parseMarkdown: {
			match: base.parseMarkdown.match,
			runner: (state, node, type) => {
				state.addNode(type, {
					src: typeof node.url === 'string' ? node.url : '',
					alt: typeof node.alt === 'string' ? node.alt : '',
					title: typeof node.title === 'string' ? node.title : ''
				});
			}
		}
	};
});

/**
 * An empty paragraph is written as nothing in a table cell and at the start of a list item (where
 * the editor adds one because an item must begin with a paragraph, as before a code block); elsewhere
 * it keeps the preset's "<br />", so that an empty line the user made survives.
 */
export const paragraph_empty_where_implied = paragraphSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		toMarkdown: {
			match: base.toMarkdown.match,
			runner: (state, node) => {
				if (node.content.size === 0) {
					const parent = state.top();
					if (parent?.type === 'tableCell') return;
					if (parent?.type === 'listItem' && (parent.children?.length ?? 0) === 0) return;
				}
				base.toMarkdown.runner(state, node);
			}
		}
	};
});

interface FencedCode {
	type: string;
	value?: unknown;
	blank_line?: boolean;
	position?: { start: { offset?: number }; end: { offset?: number } };
	children?: FencedCode[];
}

const FENCE = /^[ \t]*(`{3,}|~{3,})/;

/**
 * Whether a fenced code block's source holds exactly one line between its fences and that line is
 * empty: the syntax tree reads it as an empty value, the same as a block with no lines at all.
 */
function holds_one_blank_line(node: FencedCode, source: string): boolean {
	const start = node.position?.start.offset;
	const end = node.position?.end.offset;
	if (node.value !== '' || start === undefined || end === undefined) return false;
	const lines = source.slice(start, end).split(/\r?\n|\r/);
	const fence = FENCE.exec(lines[0] ?? '');
	if (fence === null) return false;
	const closing = lines[lines.length - 1] ?? '';
	const closed = lines.length > 1 && closing.trimStart().startsWith(fence[1][0].repeat(fence[1].length));
	const inner = closed ? lines.slice(1, -1) : lines.slice(1);
	return inner.length === 1 && inner[0].trim() === '';
}

/** Fenced code blocks whose one line is empty are marked, so that the line is written again. */
export const remark_code_blank_line = $remark('remark-code-blank-line', () => () => (tree: unknown, file: unknown) => {
	const source = String(file ?? '');
	const visit = (node: FencedCode) => {
		if (node.type === 'code' && holds_one_blank_line(node, source)) node.blank_line = true;
		node.children?.forEach(visit);
	};
	visit(tree as FencedCode);
});

/**
 * A fence's info string after the language ("js title=app.js") is kept; the preset keeps the
 * language only. A block that holds one empty line keeps it: the syntax tree has no value for it,
 * so that block is written as its fences around the line.
 */
export const code_block_with_meta = codeBlockSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		attrs: {
			...base.attrs,
			meta: { default: '', validate: 'string' },
			blank_line: { default: false, validate: 'boolean' }
		},
		parseMarkdown: {
			match: base.parseMarkdown.match,
			runner: (state, node, type) => {
				state.openNode(type, {
					language: typeof node.lang === 'string' ? node.lang : '',
					meta: typeof node.meta === 'string' ? node.meta : '',
					blank_line: node.blank_line === true
				});
				if (typeof node.value === 'string' && node.value !== '') state.addText(node.value);
				state.closeNode();
			}
		},
		toMarkdown: {
			match: base.toMarkdown.match,
			runner: (state, node) => {
				const language = String(node.attrs.language ?? '');
				const meta = String(node.attrs.meta ?? '');
				const text = node.content.firstChild?.text ?? '';
				// An info string cannot hold a meta part without a language before it.
				const info = language !== '' && meta !== '' ? `${language} ${meta}` : language;
				if (text === '' && node.attrs.blank_line === true && !/[\r\n]/.test(info)) {
					const fence = info.includes('`') ? '~~~' : '```';
					state.addNode('html', undefined, `${fence}${info}\n\n${fence}`);
					return;
				}
				state.addNode('code', undefined, text, {
					lang: language,
					meta: language !== '' && meta !== '' ? meta : null
				});
			}
		}
	};
});

const MARKS_OF_A_KIND = new Set(['strong', 'emphasis', 'delete']);

interface InlineNode {
	type: string;
	children?: InlineNode[];
}

function flatten_marks(node: InlineNode, open: ReadonlySet<string>): void {
	if (node.children === undefined) return;
	const children: InlineNode[] = [];
	for (const child of node.children) {
		const is_mark = MARKS_OF_A_KIND.has(child.type);
		const inside = is_mark && !open.has(child.type) ? new Set([...open, child.type]) : open;
		flatten_marks(child, inside);
		if (is_mark && open.has(child.type)) children.push(...(child.children ?? []));
		else children.push(child);
	}
	node.children = children;
}

/**
 * Emphasis inside emphasis of the same kind (`**a __b__ c**`) is read as one stretch of it: the
 * document's marks hold no nesting, and closing the inner one would end the outer one early.
 */
export const remark_one_mark_of_a_kind = $remark('remark-one-mark-of-a-kind', () => () => (tree: unknown) => {
	flatten_marks(tree as InlineNode, new Set());
});

// Targets that would run script when followed; every other target is shown as written.
const SCRIPT_SCHEMES = new Set(['javascript', 'vbscript', 'data']);

function link_scheme(href: string): string | null {
	const cleaned = href.replace(/[\u0000-\u0020\u007f-\u00a0\u200b-\u200d\u2028\u2029\ufeff]/g, '');
	const found = /^([a-z][a-z0-9+.-]*):/i.exec(cleaned);
	return found === null ? null : found[1].toLowerCase();
}

/** A link shows its own target, whatever its scheme, unless following it would run script. */
export const link_with_any_scheme = link_with_reference.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		toDOM: (mark) => {
			const href = String(mark.attrs.href ?? '');
			const scheme = link_scheme(href);
			const shown = scheme !== null && SCRIPT_SCHEMES.has(scheme) ? '' : href;
			const title = mark.attrs.title;
			return ['a', { href: shown, ...(typeof title === 'string' ? { title } : {}) }];
		}
	};
});

export const commonmark_fixes: MilkdownPlugin[] = [
	remark_reference_links,
	remark_bare_links,
	// The link mark with its reference, shown with any target.
	link_with_any_scheme,
	image_with_optional_title,
	paragraph_empty_where_implied,
	code_block_with_meta,
	remark_code_blank_line,
	remark_one_mark_of_a_kind
].flat();

interface TextNode {
	value: string;
}

interface SafeState {
	safe(value: string, config: Record<string, unknown>): string;
}

// "[[target]]" escaped by the serializer; written back as it was.
const ESCAPED_WIKI_LINK = /\\\[\\\[([^\]\n]+?)\]\](?![(\[:])/g;

/**
 * Text is always escaped where Markdown would read it as syntax ("<T>" stays text); the framework's
 * own handler skips the escaping for text that ends in blanks. A wiki link that stayed text (in a
 * large note, or beside an image) keeps its double brackets.
 */
export function escaped_text(
	node: TextNode,
	_parent: unknown,
	state: SafeState,
	info: Record<string, unknown>
): string {
	return state.safe(node.value, { ...info, encode: [] }).replace(ESCAPED_WIKI_LINK, '[[$1]]');
}
