import type { Definition, Root } from 'mdast';

/** A label as references find their definition by it: blanks run together, case folded. */
export function normalised_label(label: string): string {
	return label
		.replace(/[\t\n\r ]+/g, ' ')
		.trim()
		.toLowerCase()
		.toUpperCase();
}

/** What a part of a note read on its own carries besides its blocks. */
interface PartData {
	/** The definitions, from anywhere in the note, that its references resolve to. */
	definitions?: Definition[];
}

/** The definitions a part of a note was given for its references; none for a whole note. */
export function given_definitions(tree: Root): Definition[] {
	return (tree.data as PartData | undefined)?.definitions ?? [];
}

/** Gives a part of a note the definitions its references resolve to. */
export function give_definitions(tree: Root, definitions: Definition[]): void {
	const data: PartData = { ...tree.data, definitions };
	tree.data = data;
}
