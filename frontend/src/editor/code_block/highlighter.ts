// Highlighting with the grammars registered so far (`grammars.ts` loads them as notes name them).
// The Prism plugin highlights the code blocks with this same highlighter.
import { refractor } from 'refractor/core';
import type { Element, RootContent } from 'hast';
import { grammar_loaded } from './grammars';

/** The text of a highlighted tree in runs, each with the classes of every token around it. */
export interface HighlightRun {
	text: string;
	classes: string[];
}

function flatten(nodes: readonly RootContent[], classes: string[], runs: HighlightRun[]): void {
	for (const node of nodes) {
		if (node.type === 'element') {
			const own = (node as Element).properties?.className;
			flatten(node.children, Array.isArray(own) ? [...classes, ...own.map(String)] : classes, runs);
		} else if (node.type === 'text') {
			runs.push({ text: node.value, classes });
		}
	}
}

/** The runs of `text` in `language`; one plain run while its grammar is not loaded. */
export function highlight_runs(text: string, language: string): HighlightRun[] {
	if (!grammar_loaded(language)) return [{ text, classes: [] }];
	const runs: HighlightRun[] = [];
	flatten(refractor.highlight(text, language).children, [], runs);
	return runs;
}

export { refractor };
