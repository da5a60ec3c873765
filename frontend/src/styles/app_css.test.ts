// Builds the application stylesheet the way the Vite plugin does and checks the cascade that
// jsdom can compute (custom properties, unlayered rules, !important). jsdom ignores @layer blocks,
// so utilities never interfere here and layer placement is checked on the rule tree instead.
// Tailwind's colour-mix fallbacks are left out: they nest @supports inside rules, which jsdom's
// parser cannot read, and the web view takes the colour-mix values anyway.
import { compile } from '@tailwindcss/node';
import { Scanner } from '@tailwindcss/oxide';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

const folder_of = (relative: string) => decodeURIComponent(new URL(relative, import.meta.url).pathname);
const here = folder_of('.');
const ui_folder = folder_of('../shared/ui');

let css = '';
let sheet_rules: CSSRule[] = [];
let style_element: HTMLStyleElement | null = null;

beforeAll(async () => {
	// Vitest blanks CSS modules, so the compiler reads the file itself.
	const compiler = await compile("@import './app.css';", {
		base: here,
		polyfills: 0,
		onDependency: () => {}
	});
	const scanner = new Scanner({ sources: [{ base: ui_folder, pattern: '**/*', negated: false }] });
	css = compiler.build(scanner.scan());
	const probe = document.createElement('style');
	probe.textContent = css;
	document.head.append(probe);
	sheet_rules = [...(probe.sheet?.cssRules ?? [])];
	probe.remove();
});

function install_stylesheet(): void {
	style_element = document.createElement('style');
	style_element.textContent = css;
	document.head.append(style_element);
}

function mount(html: string): void {
	document.body.innerHTML = html;
}

function token(element: Element, name: string): string {
	return getComputedStyle(element).getPropertyValue(name).trim();
}

function by_id(id: string): HTMLElement {
	const element = document.getElementById(id);
	if (!element) throw new Error(`no #${id}`);
	return element;
}

const root = () => document.documentElement;

afterEach(() => {
	style_element?.remove();
	style_element = null;
	document.body.innerHTML = '';
	for (const name of ['data-color-scheme', 'data-theme-preset', 'data-glass', 'style']) {
		root().removeAttribute(name);
	}
});

function top_level_selectors(): string[] {
	return sheet_rules
		.filter((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule)
		.map((rule) => rule.selectorText.replace(/\s+/g, ' '));
}

function layer_selectors(layer: string): string[] {
	return sheet_rules
		.filter((rule): rule is CSSLayerBlockRule => rule instanceof CSSLayerBlockRule && rule.name === layer)
		.flatMap((rule) => [...rule.cssRules])
		.filter((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule)
		.map((rule) => rule.selectorText);
}

describe('compiled utilities', () => {
	it('read only tokens the stylesheet defines, besides the libraries’ runtime variables', () => {
		const runtime = new Set([
			// published on floating content by the headless library
			'--bits-context-menu-content-available-height',
			'--bits-context-menu-content-transform-origin',
			'--bits-dropdown-menu-content-available-height',
			'--bits-dropdown-menu-content-transform-origin',
			'--bits-popover-content-transform-origin',
			'--bits-select-anchor-height',
			'--bits-select-anchor-width',
			'--bits-select-content-available-height',
			'--bits-select-content-transform-origin',
			'--bits-tooltip-content-transform-origin',
			// set inline by the sidebar provider
			'--sidebar-width',
			// optional hooks of Tailwind's preflight
			'--default-font-feature-settings',
			'--default-font-variation-settings',
			'--default-mono-font-feature-settings',
			'--default-mono-font-variation-settings'
		]);
		const used = new Set([...css.matchAll(/var\((--[\w-]+)/g)].map((match) => match[1]));
		const defined = new Set([...css.matchAll(/(--[\w-]+)\s*:/g)].map((match) => match[1]));
		// Tailwind's own --tw-* variables get their initial values from @property rules.
		const missing = [...used].filter((name) => !defined.has(name) && !runtime.has(name) && !name.startsWith('--tw-'));
		expect(missing).toEqual([]);
	});

	it.each([
		['.bg-background', 'background-color: var(--background)'],
		['.text-sm', 'font-size: var(--text-sm)'],
		['.shadow-xs', '--tw-shadow: var(--shadow-xs)'],
		['.rounded-md', 'border-radius: var(--radius-md)'],
		['.w-\\(--sidebar-width\\)', 'width: var(--sidebar-width)']
	])('%s reads the token on the element that uses it', (selector, declaration) => {
		const start = css.indexOf(`${selector} {`);
		expect(start).toBeGreaterThan(-1);
		expect(css.slice(start, css.indexOf('}', start))).toContain(declaration);
	});

	it('puts the dark looks under an element whose scheme is dark', () => {
		expect(css).toContain(".dark\\:bg-input\\/30:where([data-color-scheme='dark'], [data-color-scheme='dark'] *)");
	});
});

/** Every style rule of the sheet, inside layers, media and supports rules too. */
function all_selectors(rules: Iterable<CSSRule> = sheet_rules): string[] {
	return [...rules].flatMap((rule) => [
		...(rule instanceof CSSStyleRule ? [rule.selectorText] : []),
		...('cssRules' in rule ? all_selectors((rule as CSSGroupingRule).cssRules) : [])
	]);
}

/** Splits at the commas, or else the combinators, that no parenthesis or bracket holds. */
function split_top_level(selector: string, at: RegExp): string[] {
	const parts: string[] = [];
	let depth = 0;
	let start = 0;
	for (let index = 0; index < selector.length; index += 1) {
		const char = selector[index];
		if (char === '\\') index += 1;
		else if (char === '(' || char === '[') depth += 1;
		else if (char === ')' || char === ']') depth -= 1;
		else if (depth === 0 && at.test(char)) {
			parts.push(selector.slice(start, index));
			start = index + 1;
		}
	}
	parts.push(selector.slice(start));
	return parts.map((part) => part.trim()).filter((part) => part !== '');
}

/** The compound the selector styles, without what its parentheses hold. */
function subject_outside_parentheses(selector: string): string {
	const subject = split_top_level(selector, /[\s>+~]/).at(-1) ?? '';
	let outside = '';
	let depth = 0;
	for (const char of subject) {
		if (char === '(') depth += 1;
		else if (char === ')') depth -= 1;
		else if (depth === 0) outside += char;
	}
	return outside;
}

describe('sibling positions', () => {
	// WebKit asks every element such a rule may style for its place, and then restyles the whole
	// subtree of an element that stops being the last (or first) child: a note's every element
	// whenever a placeholder or bar comes in beside the editor.
	it('are asked only of elements of a named type, class or id', () => {
		const positional = /:(first|last|only|nth)-|:(nth-)?(first|last|only)-of-type|:nth-child|:nth-last/;
		const unnamed = all_selectors()
			.flatMap((list) => split_top_level(list, /,/))
			.filter((selector) => {
				const subject = subject_outside_parentheses(selector);
				return positional.test(subject) && !/^[a-z]|[.#[]/i.test(subject.replace(/^\*/, ''));
			});
		expect(unnamed).toEqual([]);
	});
});

describe('cascade order', () => {
	it('keeps the page base in the base layer and the overlay rules outside every layer', () => {
		expect(layer_selectors('base')).toEqual(expect.arrayContaining(['body', ':focus-visible', '::selection']));
		const top = top_level_selectors();
		expect(top.some((selector) => selector.includes("[data-slot='dialog-content']"))).toBe(true);
		expect(top.some((selector) => selector.includes("[data-slot='dialog-overlay']"))).toBe(true);
		expect(top).toContain('[data-stranded-overlay]');
		expect(top).toContain("[data-glass='off']");
	});

	it('places the glass fallbacks after the dark token block', () => {
		const dark_glass = css.indexOf('--glass-bg: color-mix(in oklch, var(--glass-base) 68%');
		expect(dark_glass).toBeGreaterThan(-1);
		for (const fallback of [
			"[data-glass='off']",
			'@media (prefers-reduced-transparency: reduce)',
			'@supports not ((backdrop-filter: blur(1px)) or (-webkit-backdrop-filter: blur(1px)))'
		]) {
			expect(css.indexOf(fallback)).toBeGreaterThan(dark_glass);
		}
	});

	it('gives every preset block the same list of tokens', () => {
		const screen_blocks = sheet_rules
			.filter((rule): rule is CSSMediaRule => rule instanceof CSSMediaRule)
			.flatMap((rule) => [...rule.cssRules])
			.filter(
				(rule): rule is CSSStyleRule => rule instanceof CSSStyleRule && rule.selectorText.includes('data-theme-preset')
			);
		expect(screen_blocks).toHaveLength(6);
		const names = (rule: CSSStyleRule) =>
			[...rule.style].filter((name) => !/^--(interactive-bg|selection-bg|teal-)/.test(name)).sort();
		const first = names(screen_blocks[0]);
		expect(first.filter((name) => name.startsWith('--syntax-'))).toHaveLength(21);
		for (const block of screen_blocks) expect(names(block)).toEqual(first);
	});
});

describe('design tokens', () => {
	it.each([
		[{}, '#fbfaf7', '#26211c'],
		[{ 'data-color-scheme': 'dark' }, '#14110e', '#e7e4df'],
		[{ 'data-color-scheme': 'dark', 'data-theme-preset': 'paper' }, '#14110e', '#e7e4df'],
		[{ 'data-color-scheme': 'light', 'data-theme-preset': 'obsidian' }, '#faf9fe', '#1d1a2c'],
		[{ 'data-color-scheme': 'dark', 'data-theme-preset': 'obsidian' }, '#0f0e17', '#eceaf4'],
		[{ 'data-color-scheme': 'light', 'data-theme-preset': 'solarized' }, '#fdf6e3', '#073642'],
		[{ 'data-color-scheme': 'dark', 'data-theme-preset': 'nordic' }, '#2e3440', '#eceff4'],
		// a preset alone does nothing until the scheme is set with it
		[{ 'data-theme-preset': 'obsidian' }, '#fbfaf7', '#26211c']
	])('root %o has background %s and foreground %s', (attributes, background, foreground) => {
		install_stylesheet();
		for (const [name, value] of Object.entries(attributes)) root().setAttribute(name, value);
		expect(token(root(), '--background')).toBe(background);
		expect(token(root(), '--foreground')).toBe(foreground);
	});

	it('lets an element with its own scheme and preset resolve them apart from the root', () => {
		install_stylesheet();
		root().setAttribute('data-color-scheme', 'dark');
		root().setAttribute('data-theme-preset', 'obsidian');
		mount(`
			<div id="card" data-color-scheme="light" data-theme-preset="nordic"><span id="inner"></span></div>
			<div id="plain" data-color-scheme="light"></div>
		`);
		expect(token(by_id('inner'), '--background')).toBe('#eceff4');
		expect(token(by_id('card'), '--accent-hue')).toBe('255.05');
		expect(token(by_id('plain'), '--background')).toBe('#fbfaf7');
		expect(token(by_id('plain'), '--accent-hue')).toBe('155');
		expect(token(root(), '--accent-hue')).toBe('292.72');
	});

	it.each([
		[{}, '#fff', '#fff'],
		[{ 'data-color-scheme': 'dark' }, '#030303', '#030303'],
		// the accent of a theme or preset moves the primary text only
		[{ 'data-color-scheme': 'dark', 'data-theme-preset': 'solarized' }, '#0a0a0a', '#030303'],
		[{ 'data-color-scheme': 'light', style: '--primary-foreground: #0A0A0A' }, '#0A0A0A', '#fff']
	])('root %o has primary text %s and sidebar primary text %s', (attributes, primary, sidebar) => {
		install_stylesheet();
		for (const [name, value] of Object.entries(attributes)) root().setAttribute(name, value);
		expect(token(root(), '--primary-foreground')).toBe(primary);
		expect(token(root(), '--sidebar-primary-foreground')).toBe(sidebar);
	});

	it('lets inline theme overrides on the root win over preset and scheme', () => {
		install_stylesheet();
		root().setAttribute('data-color-scheme', 'dark');
		root().setAttribute('data-theme-preset', 'solarized');
		root().style.setProperty('--background', '#123456');
		expect(token(root(), '--background')).toBe('#123456');
	});

	it('turns the glass opaque and unblurred when the root says glass is off, in either scheme', () => {
		install_stylesheet();
		root().setAttribute('data-glass', 'off');
		for (const scheme of ['light', 'dark']) {
			root().setAttribute('data-color-scheme', scheme);
			expect(token(root(), '--glass-bg')).toBe('var(--glass-base)');
			expect(token(root(), '--glass-filter')).toBe('none');
			expect(token(root(), '--glass-scrim-filter')).toBe('none');
		}
		root().setAttribute('data-glass', 'on');
		expect(token(root(), '--glass-bg').replace(/\s+/g, '')).toBe('color-mix(inoklch,var(--glass-base)68%,transparent)');
	});

	it('switches editor looks through the root style attributes', () => {
		install_stylesheet();
		expect(token(root(), '--editor-bold-color')).toBe('var(--foreground)');
		root().setAttribute('data-bold-style', 'color-accent');
		root().setAttribute('data-code-block-style', 'borderless');
		expect(token(root(), '--editor-bold-color')).toBe('var(--primary)');
		expect(token(root(), '--editor-code-border')).toBe('transparent');
		root().removeAttribute('data-bold-style');
		root().removeAttribute('data-code-block-style');
	});
});

describe('overlay surfaces', () => {
	it.each([
		'dialog-content',
		'alert-dialog-content',
		'dropdown-menu-content',
		'context-menu-content',
		'select-content',
		'popover-content'
	])('%s draws the glass surface and hands the glass border to its contents', (slot) => {
		install_stylesheet();
		mount(`<div id="surface" data-slot="${slot}" class="bg-background"><input id="field" /></div>`);
		const surface = getComputedStyle(by_id('surface'));
		expect(surface.backgroundColor).toBe('var(--glass-bg)');
		expect(surface.getPropertyValue('backdrop-filter')).toBe('var(--glass-filter)');
		expect(token(by_id('field'), '--border')).toBe('var(--glass-border)');
	});

	it('gives dialogs the deep shadow and glass radius, menus the medium one', () => {
		install_stylesheet();
		mount(`
			<div id="dialog" data-slot="alert-dialog-content"></div>
			<div id="menu" data-slot="dropdown-menu-content"></div>
		`);
		expect(token(by_id('dialog'), '--glass-depth')).toBe('var(--glass-shadow)');
		expect(getComputedStyle(by_id('dialog')).borderRadius).toBe('var(--glass-radius)');
		expect(token(by_id('menu'), '--glass-depth')).toBe('var(--shadow-md)');
	});

	it('gives scrims the glass scrim instead of black', () => {
		install_stylesheet();
		mount(`<div id="scrim" data-slot="dialog-overlay" class="bg-black/50"></div>`);
		expect(getComputedStyle(by_id('scrim')).backgroundColor).toBe('var(--glass-scrim)');
	});

	it('keeps a stranded overlay hidden even against an inline style', () => {
		install_stylesheet();
		mount(`<div id="stranded" data-stranded-overlay="" style="display: block"></div>`);
		expect(getComputedStyle(by_id('stranded')).display).toBe('none');
	});
});

describe('toasts', () => {
	const toast = (classes: string, type = 'info') => `
		<section data-sonner-toaster="">
			<ol>
				<li id="toast" data-sonner-toast="" data-styled="true" data-type="${type}" class="${classes}">
					<div id="icon" data-icon=""></div>
					<div id="content" data-content=""><div id="title" data-title=""></div></div>
					<button id="cancel" data-button="" data-cancel="">Cancel</button>
					<button id="action" data-button="">Reload</button>
				</li>
			</ol>
		</section>`;

	it('puts both actions of a stacked toast on a second row, side by side at the end', () => {
		install_stylesheet();
		mount(toast('toast--stacked-actions'));
		const style = getComputedStyle(by_id('toast'));
		expect(style.display).toBe('grid');
		expect(style.gridTemplateColumns).toBe('auto 1fr auto');
		expect(token(by_id('toast'), '--toast-button-margin-start')).toBe('0');
		expect(getComputedStyle(by_id('content')).gridColumn).toBe('2 / -1');
		expect(getComputedStyle(by_id('title')).fontWeight).toBe('600');
		expect(getComputedStyle(by_id('cancel')).gridRow).toBe('2');
		expect(getComputedStyle(by_id('cancel')).gridColumn).toBe('2');
		expect(getComputedStyle(by_id('cancel')).justifySelf).toBe('end');
		expect(getComputedStyle(by_id('action')).gridColumn).toBe('3');
	});

	it('leaves a toast without the class in the library’s single row', () => {
		install_stylesheet();
		mount(toast(''));
		expect(getComputedStyle(by_id('toast')).display).not.toBe('grid');
		expect(getComputedStyle(by_id('cancel')).gridRow).not.toBe('2');
	});

	it.each([
		['success', 'var(--interactive)'],
		['error', 'var(--destructive)']
	])('colours the icon of a %s toast', (type, colour) => {
		install_stylesheet();
		mount(toast('', type));
		expect(getComputedStyle(by_id('icon')).color).toBe(colour);
	});

	it('gives a styled toast the glass surface and shadow', () => {
		install_stylesheet();
		mount(toast(''));
		const style = getComputedStyle(by_id('toast'));
		expect(style.backgroundColor).toBe('var(--glass-bg)');
		expect(style.boxShadow).toContain('var(--glass-depth)');
		expect(style.borderRadius).toBe('var(--radius-md)');
	});
});
