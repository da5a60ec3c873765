import type { Node } from '@milkdown/prose/model';

export interface TextChild {
	/** Index of the child's first character in the combined text. */
	start: number;
	length: number;
	/** Document position of the child's first character. */
	pos: number;
	has_link: boolean;
	has_code: boolean;
}

export interface TextBlockReading {
	text: string;
	children: TextChild[];
	/** The block holds an inline node that is neither text nor a line break; it is never converted. */
	has_other_inline: boolean;
}

const CODE_MARKS = new Set(['inlineCode', 'code_inline', 'code']);

/**
 * The text children of a text block with their places in the combined text and the document.
 * Line breaks read as line feeds (no link syntax crosses one); any other inline node sets the flag.
 */
export function read_text_block(block: Node, content_start: number): TextBlockReading {
	const children: TextChild[] = [];
	let text = '';
	let has_other_inline = false;
	block.forEach((child, offset) => {
		if (child.isText) {
			const value = child.text ?? '';
			children.push({
				start: text.length,
				length: value.length,
				pos: content_start + offset,
				has_link: child.marks.some((mark) => mark.type.name === 'link'),
				has_code: child.marks.some((mark) => CODE_MARKS.has(mark.type.name))
			});
			text += value;
		} else if (child.type.name === 'hardbreak') {
			text += '\n';
		} else {
			has_other_inline = true;
			text += '\ufffc';
		}
	});
	return { text, children, has_other_inline };
}

/** The document position of a combined-text index, or null when no text child holds it. */
export function position_of(reading: TextBlockReading, index: number): number | null {
	for (const child of reading.children) {
		if (index >= child.start && index < child.start + child.length) return child.pos + (index - child.start);
	}
	return null;
}

export function overlaps_marked(
	reading: TextBlockReading,
	from: number,
	to: number,
	marked: (child: TextChild) => boolean
): boolean {
	return reading.children.some((child) => child.start < to && child.start + child.length > from && marked(child));
}
