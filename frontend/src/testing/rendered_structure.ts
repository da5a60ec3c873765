// What a reader sees of a rendered note, as a plain structure: blocks with their inline runs (text
// with the set of marks and inline elements over it), links with targets, images with alt texts.
// Both a reference HTML rendering and the editor's own DOM reduce to it, so they can be compared
// without styling, nesting order of marks or white space.

const BLOCKS = new Set([
	'p',
	'h1',
	'h2',
	'h3',
	'h4',
	'h5',
	'h6',
	'blockquote',
	'ul',
	'ol',
	'li',
	'pre',
	'hr',
	'table',
	'tr',
	'th',
	'td',
	'dl',
	'dt',
	'dd',
	'details',
	'summary',
	'figure',
	'figcaption',
	'caption'
]);

const BLOCK_SELECTOR = [...BLOCKS].join(', ');

// Inline elements that change what text looks like or says.
const INLINE = new Set([
	'em',
	'i',
	'strong',
	'b',
	'del',
	's',
	'strike',
	'code',
	'kbd',
	'sub',
	'sup',
	'mark',
	'ins',
	'u',
	'small',
	'abbr',
	'q',
	'cite',
	'dfn',
	'var',
	'samp',
	'tt'
]);

// Elements a browser does not show.
const HIDDEN = new Set(['script', 'style', 'template', 'head', 'title', 'meta', 'link', 'noscript']);

/** What the editor draws to edit a note: none of it is the note's content. */
const EDITOR_CHROME = [
	'.label-wrapper',
	'.code-block-header',
	'.code-block-resize-handle',
	'.html-block__badge',
	'.html-block__toggle',
	'.html-block__source',
	'.html-block__notice',
	'.inline-html__source',
	'.inline-html__field',
	'.inline-html[data-kind="comment"]',
	'.image-block .operation',
	'.image-block .image-resize-handle',
	'.image-block .caption-input',
	'.image-block .image-edit',
	'.table-column-handle',
	'.table-width-reset',
	'.frontmatter-block',
	'.ProseMirror-separator',
	'.ProseMirror-trailingBreak',
	'.ProseMirror-gapcursor',
	'.milkdown-link-preview',
	'.milkdown-link-edit'
].join(', ');

const TAG_AS_TEXT = /<!--|<\/?[a-zA-Z][a-zA-Z0-9-]*(?:\s[^<>]*)?\/?>/g;

type Item = string | { block: string; items: Item[] };

interface Run {
	text: string;
	marks: string;
}

/** A link target without its percent-encoding, which a reference rendering adds and a reader never sees. */
function decoded(href: string): string {
	try {
		return decodeURIComponent(href);
	} catch {
		return href;
	}
}

function inline_key(element: Element): string | null {
	const name = element.localName;
	if (name === 'a') {
		const href = element.getAttribute('href');
		return href === null ? null : `a(${decoded(href)})`;
	}
	if (name === 'i') return 'em';
	if (name === 'b') return 'strong';
	if (name === 's' || name === 'strike') return 'del';
	return INLINE.has(name) ? name : null;
}

class Reducer {
	readonly out: Item[] = [];
	tags_as_text = 0;
	#runs: Run[] = [];
	#stack: Item[][] = [this.out];

	constructor(readonly editor: boolean) {}

	flush(): void {
		const merged: Run[] = [];
		for (const run of this.#runs) {
			const last = merged[merged.length - 1];
			if (last !== undefined && last.marks === run.marks) last.text += run.text;
			else merged.push({ ...run });
		}
		this.#runs = [];
		const parts: string[] = [];
		for (const run of merged) {
			if (!run.marks.split('+').includes('code')) this.tags_as_text += (run.text.match(TAG_AS_TEXT) ?? []).length;
			run.text = run.text.replace(/\s+/g, ' ');
		}
		// White space at the ends of a block shows nothing, whatever marks it carries.
		const shown = merged.filter((run) => run.text !== '');
		while (shown.length > 0 && shown[0].text.trim() === '') shown.shift();
		while (shown.length > 0 && shown[shown.length - 1].text.trim() === '') shown.pop();
		if (shown.length > 0) {
			shown[0].text = shown[0].text.trimStart();
			shown[shown.length - 1].text = shown[shown.length - 1].text.trimEnd();
		}
		for (const run of shown)
			parts.push(run.marks === '' ? JSON.stringify(run.text) : `${run.marks}${JSON.stringify(run.text)}`);
		if (parts.length > 0) this.#stack[this.#stack.length - 1].push(parts.join(' '));
	}

	text(text: string, marks: string[]): void {
		this.#runs.push({ text, marks: [...new Set(marks)].sort().join('+') });
	}

	atom(label: string): void {
		this.#runs.push({ text: '', marks: '' });
		this.flush();
		this.#stack[this.#stack.length - 1].push(label);
	}

	open(block: string): void {
		this.flush();
		const items: Item[] = [];
		this.#stack[this.#stack.length - 1].push({ block, items });
		this.#stack.push(items);
	}

	close(): void {
		this.flush();
		this.#stack.pop();
	}
}

function list_is_loose(list: Element, editor: boolean): boolean {
	if (editor) {
		if (list.getAttribute('data-spread') === 'true') return true;
		return Array.from(list.children).some((item) => item.getAttribute('data-spread') === 'true');
	}
	return Array.from(list.children).some(
		(item) => item.localName === 'li' && Array.from(item.children).some((child) => child.localName === 'p')
	);
}

function walk(node: Node, reducer: Reducer, marks: string[]): void {
	if (node.nodeType === 3) {
		reducer.text(node.textContent ?? '', marks);
		return;
	}
	if (node.nodeType !== 1) return;
	const element = node as Element;
	const name = element.localName;
	if (HIDDEN.has(name)) return;
	if (reducer.editor && element.matches(EDITOR_CHROME)) return;
	if (reducer.editor && element.classList.contains('milkdown-list-item-block')) {
		walk_children(element, reducer, marks);
		return;
	}
	if (reducer.editor && element.matches('.html-image-alt')) {
		reducer.atom(`img(${element.getAttribute('aria-label') ?? ''})`);
		return;
	}
	if (name === 'pre') {
		// A reference rendering ends every line of code with a line feed; the editor joins the lines.
		const code = element.textContent ?? '';
		const joined = reducer.editor && element.closest('.code-block-wrapper') !== null;
		reducer.atom(`pre(${JSON.stringify(joined ? code : code.replace(/\n$/, ''))})`);
		return;
	}
	if (name === 'img') {
		reducer.atom(`img(${element.getAttribute('alt') ?? ''})`);
		return;
	}
	if (name === 'br') {
		reducer.text('\u2028', marks);
		return;
	}
	if (name === 'hr') {
		reducer.atom('hr');
		return;
	}
	if (name === 'input' && element.getAttribute('type') === 'checkbox') {
		reducer.atom(element.hasAttribute('checked') ? 'task(x)' : 'task( )');
		return;
	}
	if (reducer.editor && element.matches('.label.checked, .label.unchecked')) return;
	if (name === 'ul' || name === 'ol') {
		reducer.open(`${name}${list_is_loose(element, reducer.editor) ? '.loose' : ''}`);
		walk_children(element, reducer, marks);
		reducer.close();
		return;
	}
	if (name === 'li') {
		reducer.open('li');
		const checked = reducer.editor ? element.querySelector(':scope > .label-wrapper .label') : null;
		if (checked?.classList.contains('checked')) reducer.atom('task(x)');
		else if (checked?.classList.contains('unchecked')) reducer.atom('task( )');
		else if (!reducer.editor) reference_task(element, reducer);
		walk_children(element, reducer, marks);
		reducer.close();
		return;
	}
	if (name === 'p' && element.parentElement?.closest(BLOCK_SELECTOR)?.matches('li, th, td') === true) {
		// An item's or cell's text is a paragraph of it, tight or loose.
		reducer.flush();
		walk_children(element, reducer, marks);
		reducer.flush();
		return;
	}
	if (BLOCKS.has(name)) {
		reducer.open(name === 'th' ? 'td' : name);
		walk_children(element, reducer, marks);
		reducer.close();
		return;
	}
	const key = inline_key(element);
	walk_children(element, reducer, key === null ? marks : [...marks, key]);
}

/** A reference rendering without task lists leaves an item's "[ ] " as text: read as the box it is. */
function reference_task(item: Element, reducer: Reducer): void {
	const walker = item.ownerDocument.createTreeWalker(item, 4);
	let first = walker.nextNode();
	while (first !== null && (first.textContent ?? '').trim() === '') first = walker.nextNode();
	const box = first === null ? null : /^\s*\[([ xX])\]\s+/.exec(first.textContent ?? '');
	if (first === null || box === null) return;
	first.textContent = (first.textContent ?? '').slice(box[0].length);
	reducer.atom(box[1] === ' ' ? 'task( )' : 'task(x)');
}

function walk_children(element: Element, reducer: Reducer, marks: string[]): void {
	for (const child of Array.from(element.childNodes)) walk(child, reducer, marks);
}

function drop_empty(items: Item[]): Item[] {
	const kept: Item[] = [];
	for (const item of items) {
		if (typeof item === 'string') {
			kept.push(item);
			continue;
		}
		const inner = drop_empty(item.items);
		if (inner.length === 0 && (item.block === 'p' || item.block === 'blockquote' || item.block === 'li')) {
			if (item.block === 'li') kept.push({ block: 'li', items: [] });
			continue;
		}
		// A paragraph holding only a picture is the picture.
		if (item.block === 'p' && inner.length === 1 && typeof inner[0] === 'string' && inner[0].startsWith('img(')) {
			kept.push(inner[0]);
			continue;
		}
		kept.push({ block: item.block, items: inner });
	}
	return kept;
}

function print(items: Item[], depth = 0): string {
	return items
		.map((item) =>
			typeof item === 'string'
				? `${'  '.repeat(depth)}${item}`
				: `${'  '.repeat(depth)}${item.block}\n${print(item.items, depth + 1)}`
		)
		.filter((line) => line.trim() !== '')
		.join('\n');
}

export interface RenderedStructure {
	structure: string;
	/** Pieces of HTML (tags, comments) shown as text outside code. */
	tags_as_text: number;
}

function reduce(root: Element, editor: boolean): RenderedStructure {
	const reducer = new Reducer(editor);
	walk_children(root, reducer, []);
	reducer.flush();
	return { structure: print(drop_empty(reducer.out)), tags_as_text: reducer.tags_as_text };
}

/** The structure of an HTML rendering of Markdown. */
export function structure_of_html(html: string): RenderedStructure {
	return reduce(new DOMParser().parseFromString(`<!doctype html><body>${html}</body>`, 'text/html').body, false);
}

/** The structure of the editor's DOM (its `.ProseMirror` element). */
export function structure_of_editor(root: Element): RenderedStructure {
	return reduce(root, true);
}
