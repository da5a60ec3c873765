import type { Node } from '@milkdown/prose/model';

/** The serializer over a whole document: Markdown with one final line feed. */
export type WriteDocument = (doc: Node) => string;

// Stands between blocks written together, so the output can be cut back into their texts. The
// serializer leaves it as it is; output that holds it anywhere else (a note quoting it) is not cut.
const MARK = '\ue000fennowick block end\ue001';
const BETWEEN = `\n\n${MARK}\n\n`;
const AT_END = `\n\n${MARK}\n`;
// Blocks handed to the serializer at once. Its cost grows with the square of the number of
// top-level blocks in a document (it copies the list of those written so far for each one), so
// a long note is written in parts of this many.
const BLOCKS_PER_PART = 200;
// Blocks written ahead together: a few milliseconds of work.
const BLOCKS_PER_SLICE = 40;

interface Written {
	/** The blocks of the run after its first, which keys the entry. */
	rest: readonly Node[];
	markdown: string;
}

/**
 * Runs of top-level blocks that are written the same on their own as inside the whole document.
 * A run starts at every paragraph or heading with content: the writer puts a blank line before
 * them whatever comes first, and they leave no state behind for what follows (a list's marker, an
 * indented code block's separation from a list stay inside one run; an empty paragraph, which
 * writes nothing, stays with the blocks before it).
 */
function runs_of(doc: Node): Node[][] {
	const runs: Node[][] = [];
	doc.forEach((block) => {
		const name = block.type.name;
		if (runs.length === 0 || ((name === 'paragraph' || name === 'heading') && block.content.size > 0))
			runs.push([block]);
		else runs[runs.length - 1].push(block);
	});
	return runs;
}

function parts_of(runs: Node[][], size: number): Node[][][] {
	const parts: Node[][][] = [];
	let blocks = size;
	for (const run of runs) {
		if (blocks + run.length > size) {
			parts.push([]);
			blocks = 0;
		}
		parts[parts.length - 1].push(run);
		blocks += run.length + 1;
	}
	return parts;
}

function same_rest(run: readonly Node[], rest: readonly Node[]): boolean {
	if (run.length !== rest.length + 1) return false;
	for (let i = 0; i < rest.length; i += 1) if (run[i + 1] !== rest[i]) return false;
	return true;
}

/**
 * Writes a document from the Markdown of its runs of blocks, kept per block object: an edit
 * changes the blocks on its path and shares the others with the previous document, so only the
 * changed runs go through the serializer again. The text is the one the serializer gives for the
 * whole document.
 */
export class BlockWriter {
	#written = new WeakMap<Node, Written>();
	/** The parts still to write ahead for a document, kept between calls for that document. */
	#ahead: { doc: Node; parts: Node[][][]; next: number } | null = null;

	/** Forgets every kept text (the serializer's options changed). */
	clear(): void {
		this.#written = new WeakMap();
		this.#ahead = null;
	}

	write(doc: Node, write_document: WriteDocument): string {
		const runs = runs_of(doc);
		if (runs.length < 2) return write_document(doc);
		const texts = runs.map((run) => this.#kept(run));
		const missing = runs.filter((_, i) => texts[i] === null);
		const fresh: string[] = [];
		for (const part of parts_of(missing, BLOCKS_PER_PART)) {
			const written = this.#keep(doc, part, write_document);
			if (written === null) return write_document(doc);
			fresh.push(...written);
		}
		let next = 0;
		const text = texts.map((kept) => kept ?? fresh[next++]).join('\n\n');
		return text === '' || text.endsWith('\n') || text.endsWith('\r') ? text : `${text}\n`;
	}

	/**
	 * Writes and keeps the texts of the runs not kept yet, so that a later `write` finds them: one
	 * part of them, then more while `go_on` says so. True while more remain.
	 */
	write_ahead(doc: Node, write_document: WriteDocument, go_on: () => boolean): boolean {
		if (this.#ahead?.doc !== doc) {
			const runs = runs_of(doc);
			const missing = runs.length < 2 ? [] : runs.filter((run) => this.#kept(run) === null);
			this.#ahead = { doc, parts: parts_of(missing, BLOCKS_PER_SLICE), next: 0 };
		}
		const ahead = this.#ahead;
		while (ahead.next < ahead.parts.length) {
			if (this.#keep(doc, ahead.parts[ahead.next], write_document) === null) ahead.next = ahead.parts.length;
			else ahead.next += 1;
			if (ahead.next < ahead.parts.length && !go_on()) return true;
		}
		return false;
	}

	#kept(run: Node[]): string | null {
		const kept = this.#written.get(run[0]);
		return kept !== undefined && same_rest(run, kept.rest) ? kept.markdown : null;
	}

	#keep(doc: Node, runs: Node[][], write_document: WriteDocument): string[] | null {
		const texts = this.#write_runs(doc, runs, write_document);
		texts?.forEach((markdown, i) => this.#written.set(runs[i][0], { rest: runs[i].slice(1), markdown }));
		return texts;
	}

	/** Writes the runs in one pass with the mark after each; null when the output does not cut cleanly. */
	#write_runs(doc: Node, runs: Node[][], write_document: WriteDocument): string[] | null {
		const schema = doc.type.schema;
		const mark = schema.nodes.paragraph?.create(null, schema.text(MARK));
		if (mark === undefined) return null;
		const blocks: Node[] = [];
		for (const run of runs) blocks.push(...run, mark);
		let output: string;
		try {
			output = write_document(doc.type.create(doc.attrs, blocks));
		} catch {
			return null;
		}
		if (!output.endsWith(AT_END) || output.split(MARK).length !== runs.length + 1) return null;
		const texts = output.slice(0, -AT_END.length).split(BETWEEN);
		return texts.length === runs.length ? texts : null;
	}
}
