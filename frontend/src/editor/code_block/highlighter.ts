import { refractor } from 'refractor/core';
import arduino from 'refractor/arduino';
import bash from 'refractor/bash';
import basic from 'refractor/basic';
import c from 'refractor/c';
import clike from 'refractor/clike';
import cpp from 'refractor/cpp';
import csharp from 'refractor/csharp';
import css from 'refractor/css';
import diff from 'refractor/diff';
import go from 'refractor/go';
import ini from 'refractor/ini';
import java from 'refractor/java';
import javascript from 'refractor/javascript';
import json from 'refractor/json';
import kotlin from 'refractor/kotlin';
import less from 'refractor/less';
import lua from 'refractor/lua';
import makefile from 'refractor/makefile';
import markdown from 'refractor/markdown';
import markup from 'refractor/markup';
import markup_templating from 'refractor/markup-templating';
import objectivec from 'refractor/objectivec';
import perl from 'refractor/perl';
import php from 'refractor/php';
import python from 'refractor/python';
import r from 'refractor/r';
import regex from 'refractor/regex';
import ruby from 'refractor/ruby';
import rust from 'refractor/rust';
import sass from 'refractor/sass';
import scss from 'refractor/scss';
import sql from 'refractor/sql';
import swift from 'refractor/swift';
import toml from 'refractor/toml';
import typescript from 'refractor/typescript';
import vbnet from 'refractor/vbnet';
import yaml from 'refractor/yaml';
import type { Element, RootContent } from 'hast';

// Dependencies first: each grammar extends the ones registered before it.
for (const syntax of [
	clike,
	c,
	cpp,
	arduino,
	bash,
	csharp,
	markup,
	css,
	diff,
	go,
	ini,
	java,
	regex,
	javascript,
	json,
	kotlin,
	less,
	lua,
	makefile,
	yaml,
	markdown,
	objectivec,
	perl,
	markup_templating,
	php,
	python,
	r,
	ruby,
	rust,
	sass,
	scss,
	sql,
	swift,
	typescript,
	basic,
	vbnet,
	toml
]) {
	refractor.register(syntax);
}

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
