import type { MilkdownPlugin } from '@milkdown/ctx';
import { linkSchema, remarkInlineLinkPlugin } from '@milkdown/preset-commonmark';
import { $remark } from '@milkdown/utils';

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

function normalised_label(label: string): string {
	return label
		.replace(/[\t\n\r ]+/g, ' ')
		.trim()
		.toLowerCase()
		.toUpperCase();
}

function definitions_of(tree: SyntaxNode): Map<string, SyntaxNode> {
	const found = new Map<string, SyntaxNode>();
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
		attrs: { ...base.attrs, reference: { default: null } },
		// The reference is no attribute of the element.
		toDOM: (mark, inline) => base.toDOM!(mark.type.create({ ...mark.attrs, reference: null }), inline),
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
				const reference = reference_of((node.data as Record<string, unknown> | undefined)?.reference);
				state.openMark(markType, { href: node.url as string, title: node.title as string, reference });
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
				base.toMarkdown.runner(state, mark, node);
			}
		}
	};
});
