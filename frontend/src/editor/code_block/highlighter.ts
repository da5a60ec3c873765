// Refractor's common set registers its grammars as it loads (the highlighting plugin loads it
// too, so registering them again here only doubled the start-up's work); TOML is the one added.
import { refractor } from 'refractor';
import toml from 'refractor/toml';
import type { Element, RootContent } from 'hast';

refractor.register(toml);

// A block without a language is plain text: known to the highlighter, so that it is neither
// reported as an unknown language nor decorated.
refractor.alias({ plain: [''] });

export { refractor };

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

export function highlight_runs(text: string, language: string): HighlightRun[] {
	if (!refractor.registered(language)) return [{ text, classes: [] }];
	const runs: HighlightRun[] = [];
	flatten(refractor.highlight(text, language).children, [], runs);
	return runs;
}

/** One name per distinct grammar (the first it was registered under), in alphabetical order. */
function grammar_names(): string[] {
	const seen = new Set<unknown>();
	const names: string[] = [];
	for (const [name, grammar] of Object.entries(refractor.languages)) {
		if (typeof grammar !== 'object' || grammar === null || seen.has(grammar)) continue;
		seen.add(grammar);
		names.push(name);
	}
	return names.sort();
}

/**
 * The picker's languages: "plain" first, meaning no language (stored as the empty text), then the
 * grammars. The highlighter's own plain-text grammar would be a second "plain"; it is left out.
 */
export const CODE_LANGUAGES: readonly { value: string; label: string }[] = [
	{ value: '', label: 'plain' },
	...grammar_names()
		.filter((name) => name !== 'plain')
		.map((name) => ({ value: name, label: name }))
];
