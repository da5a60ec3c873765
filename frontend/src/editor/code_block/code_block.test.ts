import { afterEach, describe, expect, it } from 'vitest';
import { position_of_text, type_text, use_sessions } from '../../testing/editor_session_fixture';
import { CODE_LANGUAGES } from './grammars';
import { applied_height, normalise_height } from './heights';

const start = use_sessions();

describe('code-block heights', () => {
	it.each([
		[20, 48],
		[5000, 4096],
		[300.6, 301],
		['tall', null],
		[Number.NaN, null],
		[
			{ expanded: true, widened: 'yes', collapsed_height: 10 },
			{ expanded: true, collapsed_height: 48 }
		],
		[
			{ expanded: true, widened: true, collapsed_height: null },
			{ expanded: true, widened: true, collapsed_height: null }
		],
		[{ collapsed_height: 300 }, null]
	])('%j reads as %j', (stored, read) => {
		expect(normalise_height(stored)).toEqual(read);
	});

	it('limits what it shows to 80 % of the window, keeping what it stores', () => {
		expect(applied_height(2000, 900)).toBe(720);
		expect(applied_height(2000, 40)).toBe(48);
	});

	it('lets heights follow their blocks when a block is inserted above, and drops a deleted block’s', async () => {
		const record = await start('```\none\n```\n\n```\ntwo\n```\n');
		record.session.set_code_block_heights([200, { widened: true, collapsed_height: 300 }]);
		const { view } = record;
		const code = view.state.schema.nodes.code_block;
		view.dispatch(view.state.tr.insert(0, code.create({ language: '' }, view.state.schema.text('zero'))));
		expect(record.heights.at(-1)).toEqual([null, 200, { widened: true, collapsed_height: 300 }]);
		const one = view.state.doc.child(1);
		view.dispatch(
			view.state.tr.delete(
				one.nodeSize === 0 ? 0 : view.state.doc.child(0).nodeSize,
				view.state.doc.child(0).nodeSize + one.nodeSize
			)
		);
		expect(record.session.get_code_block_heights()).toEqual([null, { widened: true, collapsed_height: 300 }]);
		expect(record.root.querySelectorAll('.code-block-wrapper')[1].hasAttribute('data-widened')).toBe(true);
	});

	it('expands and collapses, bringing the dragged height back', async () => {
		const record = await start('```\ncode\n```\n');
		record.session.set_code_block_heights([250]);
		const expand = record.root.querySelector<HTMLButtonElement>('.code-block-expand');
		// A toggle that does not show draws no icon.
		expect(expand?.hidden).toBe(true);
		expect(expand?.querySelector('svg')).toBeNull();
		expand?.click();
		expect(record.session.get_code_block_heights()).toEqual([{ expanded: true, collapsed_height: 250 }]);
		expect(record.root.querySelector('.code-block-wrapper')?.hasAttribute('data-expanded')).toBe(true);
		expect(expand?.querySelector('svg')?.getAttribute('data-icon')).toBe('fold-vertical');
		expand?.click();
		expect(record.session.get_code_block_heights()).toEqual([250]);
		expect(record.root.querySelector('.code-block-wrapper')?.getAttribute('data-visual-height')).toBe('250');
	});
});

describe('code-block languages', () => {
	it('offer "plain" once, first, then one name per grammar in alphabetical order', () => {
		const labels = CODE_LANGUAGES.map((language) => language.label);
		expect(labels[0]).toBe('plain');
		expect(CODE_LANGUAGES[0].value).toBe('');
		expect(labels.filter((label) => label === 'plain')).toHaveLength(1);
		expect(labels.slice(1)).toEqual([...labels.slice(1)].sort());
		expect(labels).toEqual(
			expect.arrayContaining(['bash', 'markup', 'xml', 'toml', 'yaml', 'typescript', 'markup-templating', 'objectivec'])
		);
		expect(labels).toHaveLength(39);
	});

	it('set the fence’s info string from the picker; "plain" removes it', async () => {
		const record = await start('```js\nlet x = 1;\n```\n');
		expect(record.root.querySelector('.code-block-lang-picker__trigger')?.textContent).toBe('js');
		expect(record.root.querySelector('code')?.className).toBe('language-js');
		const pick = (lang: string) => {
			record.root.querySelector<HTMLElement>('.code-block-lang-picker__trigger')?.click();
			record.root.querySelector<HTMLElement>(`.code-block-lang-picker__item[data-lang="${lang}"]`)?.click();
		};
		pick('python');
		expect(record.session.get_markdown()).toBe('```python\nlet x = 1;\n```\n');
		pick('');
		expect(record.session.get_markdown()).toBe('```\nlet x = 1;\n```\n');
		expect(record.root.querySelector('.code-block-lang-picker__trigger')?.textContent).toBe('plain');
	});

	it('keep the rest of the info string when the language changes', async () => {
		const record = await start('~~~js title="app.js"\nlet x = 1;\n~~~\n');
		record.root.querySelector<HTMLElement>('.code-block-lang-picker__trigger')?.click();
		record.root.querySelector<HTMLElement>('.code-block-lang-picker__item[data-lang="typescript"]')?.click();
		// The block keeps its own fences.
		expect(record.session.get_markdown()).toBe('~~~typescript title="app.js"\nlet x = 1;\n~~~\n');
	});

	it('list the languages when the picker opens, the block’s own marked', async () => {
		const record = await start('```python\nx = 1\n```\n');
		expect(record.root.querySelectorAll('.code-block-lang-picker__item')).toHaveLength(0);
		record.root.querySelector<HTMLElement>('.code-block-lang-picker__trigger')?.click();
		expect(record.root.querySelectorAll('.code-block-lang-picker__item')).toHaveLength(CODE_LANGUAGES.length);
		const selected = [...record.root.querySelectorAll('[aria-selected="true"]')].map((item) => item.textContent);
		expect(selected).toEqual(['python']);
	});

	it('highlight names and aliases the highlighter knows, and nothing else', async () => {
		const record = await start('```js\nconst a = 1;\n```\n\n```nonsense\nconst a = 1;\n```\n');
		const [known, unknown] = [...record.root.querySelectorAll('pre')];
		expect(known.querySelector('.token.keyword')?.textContent).toBe('const');
		expect(unknown.querySelector('.token')).toBeNull();
		type_text(record.view, ' ', position_of_text(record.view, ';') + 1);
		expect(known.querySelector('.token.keyword')).not.toBeNull();
	});
});
