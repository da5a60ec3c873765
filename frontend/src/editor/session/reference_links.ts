import type { MilkdownPlugin } from '@milkdown/ctx';
import { linkSchema, remarkInlineLinkPlugin } from '@milkdown/preset-commonmark';
import { $remark } from '@milkdown/utils';
import type { Root } from 'mdast';
import { given_definitions, normalised_label } from './reference_labels';

/** How a link was written as a reference, and the definition it used. */
export interface LinkReference {
	label: string;
	reference_type: 'full' | 'collapsed' | 'shortcut';
	url: string;
	title: string | null;
}

interface SyntaxNode {
	type: string;
	children?: SyntaxNode[];
	identifier?: string;
	label?: string | null;
	referenceType?: string;
	url?: string;
	title?: string | null;
	alt?: string | null;
	data?: Record<string, unknown>;
}

function definitions_of(tree: SyntaxNode): Map<string, SyntaxNode> {
	const found = new Map<string, SyntaxNode>();
	// A part of a note comes with the definitions, first in the note, that its references use.
	for (const { identifier, url, title } of given_definitions(tree as Root)) {
		found.set(normalised_label(identifier), { type: 'definition', identifier, url, title });
	}
	const walk = (node: SyntaxNode) => {
		if (node.type === 'definition' && typeof node.identifier === 'string') {
			const key = normalised_label(node.identifier);
			// The first definition of a label is the one that counts.
			if (!found.has(key)) found.set(key, node);
		}
		for (const child of node.children ?? []) walk(child);
	};
	walk(tree);
	return found;
}

/**
 * Reference links and images become ordinary ones and the definitions leave the tree (the editor
 * holds no node for them; a save keeps them where they stand in the text). A link remembers the
 * reference it was written as.
 */
function inline_references(tree: SyntaxNode): void {
	const definitions = definitions_of(tree);
	const walk = (node: SyntaxNode) => {
		const children = node.children;
		if (children === undefined) return;
		const kept: SyntaxNode[] = [];
		for (const child of children) {
			if (child.type === 'definition') continue;
			const definition =
				(child.type === 'linkReference' || child.type === 'imageReference') && typeof child.identifier === 'string'
					? definitions.get(normalised_label(child.identifier))
					: undefined;
			if (definition === undefined) {
				walk(child);
				kept.push(child);
				continue;
			}
			const url = definition.url ?? '';
			const title = definition.title ?? null;
			if (child.type === 'imageReference') {
				kept.push({ type: 'image', url, title, alt: child.alt ?? null, data: child.data });
				continue;
			}
			const reference: LinkReference = {
				label: child.label ?? child.identifier ?? '',
				reference_type:
					child.referenceType === 'collapsed' || child.referenceType === 'shortcut' ? child.referenceType : 'full',
				url,
				title
			};
			const link: SyntaxNode = {
				type: 'link',
				url,
				title,
				children: child.children,
				data: { ...child.data, reference }
			};
			walk(link);
			kept.push(link);
		}
		node.children = kept;
	};
	walk(tree);
}

export const remark_reference_links = $remark('remark-reference-links', () => () => (tree: unknown) => {
	inline_references(tree as SyntaxNode);
});

interface PlacedNode extends SyntaxNode {
	position?: { start?: { offset?: number } };
}

/**
 * Links written as bare addresses ("https://example.org", "www.example.org") are marked: the
 * syntax tree makes them links like any other, and only the text tells how they were written.
 */
export const remark_bare_links = $remark('remark-bare-links', () => () => (tree: unknown, file: unknown) => {
	const source = String(file ?? '');
	const walk = (node: PlacedNode) => {
		const offset = node.position?.start?.offset;
		if (
			node.type === 'link' &&
			typeof offset === 'number' &&
			offset < source.length &&
			!'<['.includes(source[offset])
		) {
			node.data = { ...node.data, bare: true };
		}
		node.children?.forEach(walk);
	};
	walk(tree as PlacedNode);
});

/** The preset's own plugin, which forgets the references: ours stands in its place. */
export const PRESET_INLINE_LINKS: MilkdownPlugin = remarkInlineLinkPlugin.plugin;

let references_written = false;

/**
 * Runs a write in which a link read as a reference is written as that reference again while it
 * still points where its definition does. Only a writer that keeps the note's definitions may.
 */
export function writing_references<T>(write: () => T): T {
	const before = references_written;
	references_written = true;
	try {
		return write();
	} finally {
		references_written = before;
	}
}

function reference_of(value: unknown): LinkReference | null {
	if (typeof value !== 'object' || value === null) return null;
	const reference = value as Partial<LinkReference>;
	return typeof reference.label === 'string' && typeof reference.url === 'string' ? (reference as LinkReference) : null;
}

const escaped_attribute = (value: string) => value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

function empty_link_html(url: string, title: string | null): string {
	const title_attribute = title === null || title === '' ? '' : ` title="${escaped_attribute(title)}"`;
	return `<a href="${escaped_attribute(url)}"${title_attribute}></a>`;
}

export const link_with_reference = linkSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		attrs: { ...base.attrs, reference: { default: null }, bare: { default: false } },
		// The reference and the way it was written are no attributes of the element.
		toDOM: (mark, inline) => base.toDOM!(mark.type.create({ ...mark.attrs, reference: null, bare: false }), inline),
		parseMarkdown: {
			match: base.parseMarkdown.match,
			runner: (state, node, markType) => {
				const html = state.schema.nodes.html;
				if ((node.children ?? []).length === 0 && html !== undefined) {
					// A link without text has nothing to carry the mark: it stays as the HTML it renders to, with its address.
					state.addNode(html, {
						value: empty_link_html(String(node.url ?? ''), (node.title as string | null) ?? null)
					});
					return;
				}
				const data = node.data as Record<string, unknown> | undefined;
				const reference = reference_of(data?.reference);
				state.openMark(markType, {
					href: node.url as string,
					title: node.title as string,
					reference,
					bare: data?.bare === true
				});
				state.next(node.children);
				state.closeMark(markType);
			}
		},
		toMarkdown: {
			match: base.toMarkdown.match,
			runner: (state, mark, node) => {
				const reference = reference_of(mark.attrs.reference);
				const title = (mark.attrs.title as string | null) ?? null;
				if (
					references_written &&
					reference !== null &&
					reference.url === mark.attrs.href &&
					reference.title === title
				) {
					state.withMark(mark, 'linkReference', undefined, {
						identifier: normalised_label(reference.label).toLowerCase(),
						label: reference.label,
						referenceType: reference.reference_type
					});
					return;
				}
				if (mark.attrs.bare === true) {
					state.withMark(mark, BARE_LINK, undefined, { url: mark.attrs.href as string, title });
					return;
				}
				base.toMarkdown.runner(state, mark, node);
			}
		}
	};
});

/** The syntax-tree node a link read as a bare address is written from (`written_bare_link`). */
export const BARE_LINK = 'bareLink';

interface WrittenNode {
	type: string;
	value?: string;
	children?: WrittenNode[];
}

interface WritingState {
	handle(node: WrittenNode, parent: WrittenNode | undefined, state: WritingState, info: unknown): string;
}

// What may stand before and after a bare address for it to be read again as the same one: it
// begins after a blank or `*_~(` and runs on to a blank or `<`, less the punctuation at its end.
const opens_bare = (before: WrittenNode | undefined) =>
	before === undefined ||
	before.type === 'break' ||
	(before.type === 'text' && /(^|[\s*_~(])$/.test(before.value ?? ''));
const closes_bare = (after: WrittenNode | undefined) =>
	after === undefined ||
	after.type === 'break' ||
	(after.type === 'text' && /^([?!.,:*_~]*(\s|$)|<)/.test(after.value ?? ''));

/**
 * A link read as a bare address is written as its text, as it stands, where that text would be read
 * as a bare address again: its text is its address, so text typed at its end goes on with it, as in
 * the file. Elsewhere (text of several parts, or typed right beside it) it is written as a link.
 */
export function written_bare_link(
	node: WrittenNode,
	parent: WrittenNode | undefined,
	state: WritingState,
	info: unknown
): string {
	const [only, ...rest] = node.children ?? [];
	const text = only?.type === 'text' && rest.length === 0 ? (only.value ?? '') : null;
	const siblings = parent?.children ?? [];
	const index = siblings.indexOf(node);
	// Nothing in it that the text around would read as syntax of its own (HTML, code, link, escape).
	const plain = text !== null && /^[^\s<>`[\]\\]+$/.test(text);
	if (plain && opens_bare(siblings[index - 1]) && closes_bare(siblings[index + 1])) {
		return text;
	}
	return state.handle({ ...node, type: 'link' }, parent, state, info);
}
