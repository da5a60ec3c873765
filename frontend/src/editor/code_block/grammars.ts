// The highlighting grammars a code block can name, each loaded the first time a note needs it:
// most notes name one or two, and evaluating all of them up front cost every editor's start.
import { refractor, type Syntax } from 'refractor/core';
import { create_logger } from '$shared/logger';

const log = create_logger('grammars');

interface GrammarModule {
	/** The languages the module registers: its own name first, then its aliases and variants. */
	readonly names: readonly string[];
	/** The modules it registers itself before its own grammar, which it extends. */
	readonly uses?: readonly string[];
	readonly load: () => Promise<{ default: Syntax }>;
}

// In the order of refractor's common set, which is the order they are registered in.
export const GRAMMAR_MODULES: Readonly<Record<string, GrammarModule>> = {
	clike: { names: ['clike'], load: () => import('refractor/clike') },
	c: { names: ['c'], uses: ['clike'], load: () => import('refractor/c') },
	cpp: { names: ['cpp'], uses: ['c'], load: () => import('refractor/cpp') },
	arduino: { names: ['arduino', 'ino'], uses: ['cpp'], load: () => import('refractor/arduino') },
	bash: { names: ['bash', 'sh', 'shell'], load: () => import('refractor/bash') },
	csharp: { names: ['csharp', 'cs', 'dotnet'], uses: ['clike'], load: () => import('refractor/csharp') },
	markup: {
		names: ['markup', 'html', 'mathml', 'svg', 'xml', 'ssml', 'atom', 'rss'],
		load: () => import('refractor/markup')
	},
	css: { names: ['css'], load: () => import('refractor/css') },
	diff: { names: ['diff'], load: () => import('refractor/diff') },
	go: { names: ['go'], uses: ['clike'], load: () => import('refractor/go') },
	ini: { names: ['ini'], load: () => import('refractor/ini') },
	java: { names: ['java'], uses: ['clike'], load: () => import('refractor/java') },
	regex: { names: ['regex'], load: () => import('refractor/regex') },
	// Its regular expressions are drawn with the regex grammar when that is there before it.
	javascript: { names: ['javascript', 'js'], uses: ['clike', 'regex'], load: () => import('refractor/javascript') },
	json: { names: ['json', 'webmanifest'], load: () => import('refractor/json') },
	kotlin: { names: ['kotlin', 'kt', 'kts'], uses: ['clike'], load: () => import('refractor/kotlin') },
	less: { names: ['less'], uses: ['css'], load: () => import('refractor/less') },
	lua: { names: ['lua'], load: () => import('refractor/lua') },
	makefile: { names: ['makefile'], load: () => import('refractor/makefile') },
	yaml: { names: ['yaml', 'yml'], load: () => import('refractor/yaml') },
	markdown: { names: ['markdown', 'md'], uses: ['markup'], load: () => import('refractor/markdown') },
	objectivec: { names: ['objectivec', 'objc'], uses: ['c'], load: () => import('refractor/objectivec') },
	perl: { names: ['perl'], load: () => import('refractor/perl') },
	'markup-templating': {
		names: ['markup-templating'],
		uses: ['markup'],
		load: () => import('refractor/markup-templating')
	},
	php: { names: ['php'], uses: ['markup-templating'], load: () => import('refractor/php') },
	python: { names: ['python', 'py'], load: () => import('refractor/python') },
	r: { names: ['r'], load: () => import('refractor/r') },
	ruby: { names: ['ruby', 'rb'], uses: ['clike'], load: () => import('refractor/ruby') },
	rust: { names: ['rust'], load: () => import('refractor/rust') },
	sass: { names: ['sass'], uses: ['css'], load: () => import('refractor/sass') },
	scss: { names: ['scss'], uses: ['css'], load: () => import('refractor/scss') },
	sql: { names: ['sql'], load: () => import('refractor/sql') },
	swift: { names: ['swift'], load: () => import('refractor/swift') },
	typescript: { names: ['typescript', 'ts'], uses: ['javascript'], load: () => import('refractor/typescript') },
	basic: { names: ['basic'], load: () => import('refractor/basic') },
	vbnet: { names: ['vbnet'], uses: ['basic'], load: () => import('refractor/vbnet') },
	toml: { names: ['toml'], load: () => import('refractor/toml') }
};

const ORDER = Object.keys(GRAMMAR_MODULES);

// CSS and JavaScript add themselves into the markup grammar (style and script elements and
// attributes) only when it is registered before them: the three always come together.
const MARKUP_FAMILY: readonly string[] = ['markup', 'css', 'javascript'];
// Markdown draws a fenced block inside it with whatever grammar is registered: all of them.
const USES_EVERY_GRAMMAR = 'markdown';

const MODULE_OF = new Map<string, string>(
	Object.entries(GRAMMAR_MODULES).flatMap(([module, entry]) => entry.names.map((name) => [name, module] as const))
);

// A block without a language is plain text: known to the highlighter, so that it is neither
// reported as an unknown language nor decorated.
refractor.alias({ plain: [''] });

/** Whether a grammar for `language` is registered now: its blocks can be highlighted. */
export function grammar_loaded(language: string): boolean {
	return refractor.registered(language);
}

/** Whether `language` names a grammar of the editor's, loaded or not. */
export function grammar_known(language: string): boolean {
	return MODULE_OF.has(language) || refractor.registered(language);
}

/**
 * The modules to register for `languages`, in the order to register them: with those they use,
 * and with the grammars that change theirs when registered together.
 */
export function modules_for(languages: Iterable<string>): string[] {
	const wanted = new Set<string>();
	const pending: string[] = [];
	const add = (module: string): void => {
		if (wanted.has(module)) return;
		wanted.add(module);
		pending.push(module);
	};
	for (const language of languages) {
		const module = MODULE_OF.get(language);
		if (module !== undefined) add(module);
	}
	while (pending.length > 0) {
		const module = pending.pop() as string;
		for (const used of GRAMMAR_MODULES[module].uses ?? []) add(used);
		if (MARKUP_FAMILY.includes(module)) MARKUP_FAMILY.forEach(add);
		if (module === USES_EVERY_GRAMMAR) ORDER.forEach(add);
	}
	return ORDER.filter((module) => wanted.has(module));
}

// Modules asked for and not yet registered, with the registration that takes them in.
const loading = new Map<string, Promise<void>>();
// Registrations go one after the other, each in the modules' order, so that a grammar is never
// registered before one that an earlier call is still loading for it.
let registrations: Promise<void> = Promise.resolve();

/**
 * Loads and registers the grammars of `languages` that are not registered yet; settles once
 * each is (a module that fails to load is left out, and asked for again next time).
 */
export function load_grammars(languages: Iterable<string>): Promise<void> {
	const waits: Promise<void>[] = [];
	const fresh: string[] = [];
	for (const module of modules_for(languages)) {
		if (refractor.registered(GRAMMAR_MODULES[module].names[0])) continue;
		const under_way = loading.get(module);
		if (under_way === undefined) fresh.push(module);
		else waits.push(under_way);
	}
	if (fresh.length > 0) {
		const imported = fresh.map((module) =>
			GRAMMAR_MODULES[module].load().then(
				(loaded) => loaded.default,
				(failure: unknown) => {
					log.warn('highlighting grammar failed to load', { module, error: failure });
					return null;
				}
			)
		);
		const registered = registrations.then(async () => {
			const syntaxes = await Promise.all(imported);
			fresh.forEach((module, index) => {
				const syntax = syntaxes[index];
				if (syntax !== null) refractor.register(syntax);
				loading.delete(module);
			});
		});
		registrations = registered;
		for (const module of fresh) loading.set(module, registered);
		waits.push(registered);
	}
	return Promise.all(waits).then(() => {});
}

/**
 * Fetches every grammar's module, all at once, and registers none: a note that names one later
 * then waits for its registration alone, not for its module (some 35 ms for a note's first
 * JavaScript block and front matter). One after the other, they were still coming in when a note
 * opened a second after the window.
 */
export async function prefetch_grammars(): Promise<void> {
	await Promise.all(Object.values(GRAMMAR_MODULES).map((module) => module.load().catch(() => undefined)));
}

// An opening fence at the start of a line, after any quote and list markers: its first word.
const FENCE_LANGUAGE = /^[ \t>*+\-.)\d]*(?:`{3,}|~{3,})[ \t]*([^\s`]+)/gm;

/**
 * The languages a note's text names: the first word of each opening code fence's info (a fence
 * in a container's text too; a word that is no language costs nothing) and its front matter's.
 */
export function languages_named_in(markdown: string): Set<string> {
	const found = new Set<string>();
	for (const match of markdown.matchAll(FENCE_LANGUAGE)) found.add(match[1]);
	const start = markdown.startsWith('\uFEFF') ? 1 : 0;
	if (markdown.startsWith('---', start)) found.add('yaml');
	else if (markdown.startsWith('+++', start)) found.add('toml');
	return found;
}

/**
 * The picker's languages: "plain" first, meaning no language (stored as the empty text), then
 * one name per grammar, in alphabetical order. XML is a grammar of its own beside markup.
 */
export const CODE_LANGUAGES: readonly { value: string; label: string }[] = [
	{ value: '', label: 'plain' },
	...[...ORDER, 'xml'].sort().map((name) => ({ value: name, label: name }))
];
