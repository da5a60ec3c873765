// The base styles reset every element's ::before and ::after with the element (`*, ::before,
// ::after { … }`). WebKit then works out both pseudo-elements' styles for every element, to find
// that almost none has any content: two more style resolutions per element, about three fifths
// of a long note's restyle. A pseudo-element is drawn only where a rule gives it content, so
// the build gives those resets to exactly the pseudo-elements that some rule gives content
// (and to the browser's own, a <q>'s quotes): what is drawn is styled as before.
import { transform, type Declaration, type Selector, type SelectorComponent } from 'lightningcss';
import type { Plugin } from 'vite';

type Kind = 'before' | 'after';
const KINDS: readonly Kind[] = ['before', 'after'];

/** Per pseudo-element, the selectors of the elements that may have one; 'every' when any may. */
export type ContentSubjects = Record<Kind, Selector[] | 'every'>;

// The user agent's own: the quotes of <q>.
const BROWSER_SUBJECTS: readonly Selector[] = [[{ type: 'type', name: 'q' }]];

function kind_of(component: SelectorComponent): Kind | null {
	if (component.type !== 'pseudo-element') return null;
	return component.kind === 'before' || component.kind === 'after' ? component.kind : null;
}

function sets_content(declarations: readonly Declaration[] | undefined): boolean {
	return (declarations ?? []).some(
		(declaration) =>
			// Kept as text: this version reads content only as an unknown property, a later one may not.
			(declaration.property as string) === 'content' ||
			(declaration.property === 'custom' && declaration.value.name === 'content') ||
			(declaration.property === 'unparsed' && declaration.value.propertyId.property === 'content')
	);
}

function every_element(subject: Selector): boolean {
	return subject.every((component) => component.type === 'universal' || component.type === 'namespace');
}

/** The element part of a selector of a ::before or ::after; 'every' when it cannot tell. */
function subject_of(selector: Selector, at: number): Selector | 'every' {
	if (selector.slice(at + 1).some((component) => component.type !== 'pseudo-class')) return 'every';
	if (selector.some((component) => component.type === 'nesting')) return 'every';
	const subject = selector.slice(0, at);
	if (subject.length > 0 && subject[subject.length - 1].type === 'combinator') subject.push({ type: 'universal' });
	return every_element(subject) ? 'every' : subject;
}

/** Which elements' ::before and ::after some rule of these style sheets gives content. */
export function content_subjects(sheets: readonly string[]): ContentSubjects {
	const found: Record<Kind, Map<string, Selector> | 'every'> = { before: new Map(), after: new Map() };
	const add = (kind: Kind, subject: Selector | 'every'): void => {
		const known = found[kind];
		if (known === 'every') return;
		if (subject === 'every') found[kind] = 'every';
		else known.set(JSON.stringify(subject), subject);
	};
	for (const kind of KINDS) BROWSER_SUBJECTS.forEach((subject) => add(kind, subject));
	for (const [index, code] of sheets.entries()) {
		transform({
			filename: `sheet-${index}.css`,
			code: new TextEncoder().encode(code),
			visitor: {
				Rule: {
					style(rule) {
						const { declarations } = rule.value;
						if (!sets_content(declarations?.declarations) && !sets_content(declarations?.importantDeclarations)) {
							return;
						}
						for (const selector of rule.value.selectors) {
							const at = selector.findIndex((component) => kind_of(component) !== null);
							if (at >= 0) add(kind_of(selector[at]) as Kind, subject_of(selector, at));
						}
					}
				}
			}
		});
	}
	const listed = (kind: Kind) => {
		const known = found[kind];
		return known === 'every' ? 'every' : [...known.values()];
	};
	return { before: listed('before'), after: listed('after') };
}

/** `:where(<subjects>)::<kind>` as CSS text. */
function narrowed_selector(kind: Kind, subjects: Selector[]): string {
	const written = transform({
		filename: 'selector.css',
		code: new TextEncoder().encode(`::${kind}{color:red}`),
		minify: true,
		visitor: {
			// :where() adds nothing to the specificity: the rule keeps its place in the cascade.
			Selector: (selector) => [{ type: 'pseudo-class', kind: 'where', selectors: subjects }, selector[0]]
		}
	});
	const text = new TextDecoder().decode(written.code);
	return text.slice(0, text.lastIndexOf('{'));
}

const RESET_OF_EVERY = /^\s*\*?::?(before|after)\s*$/;

/** The items of a selector list, split at the commas outside brackets, strings and escapes. */
function list_items(prelude: string): string[] {
	const items: string[] = [];
	let depth = 0;
	let quote: string | null = null;
	let start = 0;
	for (let at = 0; at < prelude.length; at += 1) {
		const char = prelude[at];
		if (char === '\\') at += 1;
		else if (quote !== null) quote = char === quote ? null : quote;
		else if (char === '"' || char === "'") quote = char;
		else if (char === '(' || char === '[') depth += 1;
		else if (char === ')' || char === ']') depth -= 1;
		else if (char === ',' && depth === 0) {
			items.push(prelude.slice(start, at));
			start = at + 1;
		}
	}
	items.push(prelude.slice(start));
	return items;
}

/**
 * `css` with each ::before or ::after that a selector names for every element named for its
 * subjects instead. The rest of the text stays byte for byte as it was.
 */
export function narrow_pseudo_element_resets(css: string, subjects: ContentSubjects): string {
	const replacement = (kind: Kind): string | null => {
		const found = subjects[kind];
		return found === 'every' ? null : narrowed_selector(kind, found);
	};
	const narrowed = { before: replacement('before'), after: replacement('after') };
	const rewrite = (prelude: string): string => {
		if (prelude.trimStart().startsWith('@')) return prelude;
		const items = list_items(prelude);
		let changed = false;
		const written = items.map((item) => {
			const kind = RESET_OF_EVERY.exec(item)?.[1] as Kind | undefined;
			const text = kind === undefined ? null : narrowed[kind];
			if (text === null) return item;
			changed = true;
			return text;
		});
		return changed ? written.join(',') : prelude;
	};
	// Every `{` opens a block whose prelude runs from the last `{`, `}`, `;` or comment; strings,
	// escapes and comments are stepped over.
	let out = '';
	let start = 0;
	let quote: string | null = null;
	for (let at = 0; at < css.length; at += 1) {
		const char = css[at];
		if (char === '\\') {
			at += 1;
		} else if (quote !== null) {
			if (char === quote) quote = null;
		} else if (char === '"' || char === "'") {
			quote = char;
		} else if (char === '/' && css[at + 1] === '*') {
			const end = css.indexOf('*/', at + 2);
			at = end < 0 ? css.length : end + 1;
			out += css.slice(start, at + 1);
			start = at + 1;
		} else if (char === '{') {
			out += `${rewrite(css.slice(start, at))}{`;
			start = at + 1;
		} else if (char === '}' || char === ';') {
			out += css.slice(start, at + 1);
			start = at + 1;
		}
	}
	return out + css.slice(start);
}

/** The build step: every CSS file of the bundle, narrowed by the subjects of them all. */
export function pseudo_element_resets(): Plugin {
	return {
		name: 'fennowick-pseudo-element-resets',
		apply: 'build',
		enforce: 'post',
		generateBundle(_, bundle) {
			const sheets = Object.values(bundle).flatMap((output) =>
				output.type === 'asset' && output.fileName.endsWith('.css') ? [output] : []
			);
			const text = (output: (typeof sheets)[number]): string =>
				typeof output.source === 'string' ? output.source : new TextDecoder().decode(output.source);
			const subjects = content_subjects(sheets.map(text));
			for (const output of sheets) output.source = narrow_pseudo_element_resets(text(output), subjects);
		}
	};
}
