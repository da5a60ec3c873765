// The print sheet against the DOM the editor really builds: what only serves editing is not
// printed, the note's content is, both checked in the editor as it looks on screen first.
import { afterEach, describe, expect, it } from 'vitest';
import { GapCursor } from '@milkdown/prose/gapcursor';
import { use_sessions, type SessionRecord } from '../testing/editor_session_fixture';
import { OPEN_MARKUP_EVENT } from '../editor/html_block/html_block';
import content_css from '../editor/styles/editor_content.css?raw';
import print_css from './print.css?raw';
import { print_only_rules } from './print_rules';

const start = use_sessions();

const NOTE = [
	'---',
	'title: Harbour',
	'---',
	'',
	'# Ferries',
	'',
	'```python',
	'print("boats")',
	'```',
	'',
	'![1.00](dock.png "The north pier")',
	'',
	'![1.00](pier.png)',
	'',
	'<!-- fennowick:column-widths 120 300 -->',
	'| Pier | Boats |',
	'| --- | --- |',
	'| North | 4 |',
	'',
	'<div>Timetable</div>',
	'',
	'<div></div>',
	'',
	'<!-- prettier-ignore -->',
	'',
	'H<sub>2</sub>O is <kbd>free</kbd> aboard. <!-- ask the purser -->',
	'',
	'Ferries run hourly.',
	''
].join('\n');

function add_sheet(css: string): void {
	const style = document.createElement('style');
	style.textContent = css;
	document.head.append(style);
}

/** The rules of a sheet with its layers opened: jsdom leaves layered rules out of the cascade. */
function without_layers(css: string): string {
	const style = document.createElement('style');
	style.textContent = css;
	document.head.append(style);
	const texts = Array.from((style.sheet as CSSStyleSheet).cssRules, (rule) =>
		rule instanceof CSSLayerBlockRule ? Array.from(rule.cssRules, (inner) => inner.cssText).join('\n') : rule.cssText
	);
	style.remove();
	return texts.join('\n');
}

/** The editor inside a visible pane, on the page with the editor's content styles. */
async function note_in_pane(markdown = NOTE): Promise<SessionRecord> {
	add_sheet(without_layers(content_css));
	const record = await start(markdown);
	const pane = document.createElement('div');
	pane.className = 'NoteEditor__pane';
	document.body.append(pane);
	pane.append(record.root);
	return record;
}

/** The page's print rules applied as plain rules, as the PDF page measures and prints with. */
function apply_print_rules(): void {
	const style = document.createElement('style');
	style.textContent = print_css;
	document.head.append(style);
	add_sheet(print_only_rules([style.sheet as CSSStyleSheet]).join('\n'));
}

function shown(element: Element | null): boolean {
	if (element === null) throw new Error('no such element');
	for (let at: Element | null = element; at !== null; at = at.parentElement) {
		if (getComputedStyle(at).display === 'none') return false;
	}
	return true;
}

/** What a user has on screen while editing: a caption field opened empty, an HTML block's
 * source open, a link card, a gap cursor and a find match. */
function editing_state(record: SessionRecord): void {
	const root = record.root;
	const [, without_caption] = root.querySelectorAll('.image-block');
	without_caption.querySelector<HTMLButtonElement>('.operation-item')?.click();
	for (const hovered of root.querySelectorAll<HTMLElement>('.image-block .operation')) hovered.style.display = 'flex';
	root.querySelector('.html-block')?.dispatchEvent(new CustomEvent(OPEN_MARKUP_EVENT));
	root.querySelector('.table-column-handle')?.setAttribute('data-active', '');
	root.querySelector<HTMLElement>('.milkdown-link-preview')?.setAttribute('data-show', 'true');
	let table = -1;
	record.view.state.doc.forEach((node, offset) => {
		if (node.type.name === 'table' && table < 0) table = offset;
	});
	const { state } = record.view;
	record.view.dispatch(state.tr.setSelection(new GapCursor(state.doc.resolve(table))));
	record.session.update_find_state('hourly', 0);
}

afterEach(() => {
	document.documentElement.removeAttribute('data-color-scheme');
	document.documentElement.removeAttribute('data-pdf-style');
	document.head.querySelectorAll('style').forEach((style) => style.remove());
	document.body.replaceChildren();
});

describe('the print sheet', () => {
	// [what, selector, which of them, printed]
	const elements: Array<[string, string, number, boolean]> = [
		['the front matter', '.frontmatter-block', 0, false],
		["a code block's header with its language", '.code-block-header', 0, false],
		["a code block's resize handle", '.code-block-resize-handle', 0, false],
		['the code', '.code-block-wrapper pre code', 0, true],
		["an image block's buttons", '.image-block .operation', 0, false],
		["an image block's resize handle", '.image-block .image-resize-handle', 0, false],
		['a picture', '.image-block .image', 0, true],
		['a caption that says something', '.image-block .caption-input', 0, true],
		['a caption field left empty', '.image-block .caption-input', 1, false],
		["a table's column handle", '.table-column-handle', 0, false],
		["a table's width reset", '.table-width-reset', 0, false],
		['a table', '.table-block table', 0, true],
		["an HTML block's badge", '.html-block__badge', 0, false],
		["an HTML block's toggle", '.html-block__toggle', 0, false],
		['the source of an HTML block being edited', '.html-block__source', 0, false],
		['the preview of an HTML block being edited', '.html-block__preview', 0, true],
		['an empty HTML block', '.html-block[data-empty]', 0, false],
		['a link card', '.milkdown-link-preview', 0, false],
		['the gap cursor', '.ProseMirror-gapcursor', 0, false],
		['a paragraph of a comment alone', 'p.comment-only', 0, false],
		['a comment inside text', '.inline-html[data-kind="comment"]', 1, false],
		['an element drawn by HTML inside text', 'kbd.inline-html-element', 0, true]
	];
	const find = (selector: string, index: number) =>
		document.querySelectorAll(`.NoteEditor__pane ${selector}`).item(index) as Element | null;

	it('prints the note without what serves editing it', async () => {
		editing_state(await note_in_pane());
		// On screen every one of them shows, but the preview of the block being edited.
		const on_screen = elements.map(([what, selector, index, printed]) => [
			what,
			shown(find(selector, index)) || printed
		]);
		expect(on_screen).toEqual(elements.map(([what]) => [what, true]));
		apply_print_rules();
		const printed = elements.map(([what, selector, index]) => [what, shown(find(selector, index))]);
		expect(printed).toEqual(elements.map(([what, , , expected]) => [what, expected]));
	});

	it('prints no text caret', async () => {
		await note_in_pane();
		const caret = () => getComputedStyle(find('.ProseMirror', 0) as Element).caretColor;
		const invisible = /^(transparent|rgba\(0, 0, 0, 0\))$/;
		expect(caret()).not.toMatch(invisible);
		apply_print_rules();
		expect(caret()).toMatch(invisible);
	});

	it('clears find matches and prints code whole at its stored height', async () => {
		editing_state(await note_in_pane());
		const pre = find('.code-block-wrapper pre', 0) as HTMLElement;
		pre.style.height = '40px';
		pre.style.maxHeight = 'none';
		const match = find('.find-match', 0) as HTMLElement;
		const drawn = () => [getComputedStyle(match).background, getComputedStyle(match).boxShadow];
		expect(drawn()).toEqual([
			expect.stringContaining('--editor-find-match'),
			expect.stringContaining('--editor-find-match')
		]);
		apply_print_rules();
		expect(drawn()).toEqual([expect.stringMatching(/^(none|transparent|rgba\(0, 0, 0, 0\))$/), 'none']);
		const code = getComputedStyle(pre);
		expect([code.height, code.overflow, code.whiteSpace]).toEqual(['auto', 'visible', 'pre-wrap']);
	});

	it('shows the pictures of the scheme it prints in, the light ones on paper', async () => {
		// An image block, an inline image and an image of an HTML preview, for each scheme.
		const markdown = [
			'![1.00](block.png#gh-SCHEME-mode-only)',
			'',
			'Inline ![x](inline.png#gh-SCHEME-mode-only) here.',
			'',
			'<p><img src="preview.png#gh-SCHEME-mode-only"></p>',
			''
		].join('\n');
		await note_in_pane(['dark', 'light'].map((scheme) => markdown.replaceAll('SCHEME', scheme)).join('\n'));
		const root = document.documentElement;
		const shown_for = (scheme: string) =>
			Array.from(document.querySelectorAll(`.ProseMirror [data-scheme-only='${scheme}']`), shown);
		// [window scheme, PDF style (none in a window), printed, dark pictures shown, light ones shown];
		// the rows on screen come first.
		const cases: Array<[string, string | null, boolean, boolean, boolean]> = [
			['light', null, false, false, true],
			['dark', null, false, true, false],
			['light', null, true, false, true],
			['dark', null, true, false, true],
			['light', 'print', true, false, true],
			['light', 'screen', true, false, true],
			['dark', 'screen', true, true, false]
		];
		let printing = false;
		const seen = cases.map(([scheme, style, printed]) => {
			root.setAttribute('data-color-scheme', scheme);
			if (style === null) root.removeAttribute('data-pdf-style');
			else root.setAttribute('data-pdf-style', style);
			if (printed && !printing) apply_print_rules();
			printing = printed;
			return [scheme, style, printed, shown_for('dark'), shown_for('light')];
		});
		const three = (value: boolean) => [value, value, value];
		expect(seen).toEqual(
			cases.map(([scheme, style, printed, dark, light]) => [scheme, style, printed, three(dark), three(light)])
		);
	});
});

describe('the PDF page in print', () => {
	afterEach(() => {
		document.documentElement.removeAttribute('data-pdf-style');
		document.body.replaceChildren();
		document.head.replaceChildren();
	});

	it('gives the pane the page alone: the page grows with it, and what comes after it goes', () => {
		document.documentElement.setAttribute('data-pdf-style', 'print');
		const wrapper = document.createElement('div');
		wrapper.style.display = 'contents';
		const pane = document.createElement('div');
		pane.className = 'NoteEditor__pane PdfRender';
		const announcer = document.createElement('div');
		announcer.style.position = 'absolute';
		announcer.textContent = 'Note';
		wrapper.append(pane, announcer);
		const hidden = document.createElement('div');
		hidden.hidden = true;
		document.body.append(wrapper, hidden);
		add_sheet('html, body { height: 100%; overflow: hidden; } [hidden] { display: none; }');
		apply_print_rules();
		const boxes = [document.documentElement, document.body].map((element) => {
			const style = getComputedStyle(element);
			return [style.height, style.overflow];
		});
		expect(boxes).toEqual([
			['auto', 'visible'],
			['auto', 'visible']
		]);
		expect([shown(pane), shown(announcer), shown(hidden)]).toEqual([true, false, false]);
	});
});
