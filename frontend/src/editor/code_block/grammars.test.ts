import { redo, undo } from '@milkdown/prose/history';
import { describe, expect, it, vi } from 'vitest';
import { use_sessions } from '../../testing/editor_session_fixture';
import { node_worker_class } from '../../testing/node_files';
import { refractor } from 'refractor/core';
import {
	CODE_LANGUAGES,
	GRAMMAR_MODULES,
	grammar_loaded,
	languages_named_in,
	load_grammars,
	modules_for,
	prefetch_grammars
} from './grammars';

const start = use_sessions();
const Worker = await node_worker_class();

// Code that touches what grammars do to one another: markup with style and script inside, a
// regular expression, fenced code in Markdown, PHP in HTML, front matter.
const SAMPLE = [
	'---',
	'title: x',
	'---',
	'<div class="a" style="color: red" onclick="go(/a+b/g)">&amp; text <?php echo $x; ?></div>',
	'<script>const r = /a+b/g; function f(x) { return x * 2 }</script>',
	'<style>p { margin: 0 } a { color: #fff }</style>',
	'```python',
	'def f(): return 1',
	'```',
	'```ts',
	'let a: number = 1',
	'```',
	'int main(void) { return 0; } // c',
	'@mixin m { .a { b: c } }'
].join('\n');

interface Highlighted {
	languages: string[];
	trees: Record<string, string>;
	picker: string[];
}

/**
 * Highlights SAMPLE in each of `names` in a fresh highlighter of its own thread: with refractor's
 * whole common set and TOML (`modules` null, what the editor used to register up front), or
 * with only `modules`, registered in this order.
 */
function highlight_apart(modules: readonly string[] | null, names: readonly string[]): Promise<Highlighted> {
	const code = `
		const { parentPort, workerData } = require('node:worker_threads');
		(async () => {
			const { refractor } = await import('refractor/core');
			if (workerData.modules === null) {
				await import('refractor');
				refractor.register((await import('refractor/toml')).default);
			} else {
				for (const module of workerData.modules) refractor.register((await import('refractor/' + module)).default);
			}
			const trees = {};
			for (const name of workerData.names) trees[name] = JSON.stringify(refractor.highlight(workerData.sample, name));
			const seen = new Set();
			const picker = [];
			for (const [name, grammar] of Object.entries(refractor.languages)) {
				if (typeof grammar !== 'object' || grammar === null || seen.has(grammar)) continue;
				seen.add(grammar);
				picker.push(name);
			}
			// The highlighter's own plain-text grammar: the picker's "plain" stands for no language.
			const listed = picker.filter((name) => name !== 'plain').sort();
			parentPort.postMessage({ languages: Object.keys(refractor.languages), trees, picker: listed });
		})().catch((failure) => parentPort.postMessage({ failure: String(failure) }));
	`;
	return new Promise((resolve, reject) => {
		const worker = new Worker(code, { eval: true, execArgv: [], workerData: { modules, names, sample: SAMPLE } });
		worker.once('message', (message) => {
			void worker.terminate();
			const answer = message as Highlighted & { failure?: string };
			if (answer.failure === undefined) resolve(answer);
			else reject(new Error(answer.failure));
		});
		worker.once('error', reject);
	});
}

const ALL_NAMES = Object.values(GRAMMAR_MODULES).flatMap((entry) => entry.names);

describe('highlighting grammars', () => {
	it('know every language the whole set registers, and the picker lists what it listed', async () => {
		const whole = await highlight_apart(null, []);
		const core_only = await highlight_apart([], []);
		const added = whole.languages.filter((name) => !core_only.languages.includes(name));
		expect([...added].sort()).toEqual([...ALL_NAMES].sort());
		expect(CODE_LANGUAGES.map((language) => language.label)).toEqual(['plain', ...whole.picker]);
	});

	it('highlight each language loaded alone exactly as with the whole set registered', async () => {
		const whole = await highlight_apart(null, ALL_NAMES);
		const entries = Object.values(GRAMMAR_MODULES);
		// A few threads at a time: each loads its own highlighter.
		const next = async (): Promise<void> => {
			for (let entry = entries.shift(); entry !== undefined; entry = entries.shift()) {
				const alone = await highlight_apart(modules_for([entry.names[0]]), entry.names);
				for (const name of entry.names) expect(alone.trees[name], name).toBe(whole.trees[name]);
			}
		};
		await Promise.all([next(), next(), next()]);
	}, 120_000);

	it.each([
		['python', ['python']],
		['py', ['python']],
		['cpp', ['clike', 'c', 'cpp']],
		// CSS and JavaScript change markup's grammar only when registered after it.
		['css', ['clike', 'markup', 'css', 'regex', 'javascript']],
		['html', ['clike', 'markup', 'css', 'regex', 'javascript']],
		['typescript', ['clike', 'markup', 'css', 'regex', 'javascript', 'typescript']],
		['php', ['clike', 'markup', 'css', 'regex', 'javascript', 'markup-templating', 'php']],
		['markdown', Object.keys(GRAMMAR_MODULES)],
		['nonsense', []],
		['', []]
	])('%j loads the modules %j, in this order', (language, modules) => {
		expect(modules_for([language])).toEqual(modules);
	});

	it.each([
		['a fence', '```python\nx\n```\n', ['python']],
		['a tilde fence with info after the word', '~~~ts title="a.ts"\nx\n~~~\n', ['ts']],
		[
			'fences in a quote and in list items',
			'> ```rust\n> x\n> ```\n\n- ```go\n  x\n  ```\n1. ~~~~c\n',
			['rust', 'go', 'c']
		],
		['an indented fence', '   ```lua\nx\n   ```\n', ['lua']],
		['YAML front matter', '---\na: 1\n---\n', ['yaml']],
		['TOML front matter after a byte-order mark', '\uFEFF+++\na = 1\n+++\n', ['toml']],
		['a fence without a language, and inline code', '```\nx\n```\n``not a fence``\n', []],
		['a fence not at the start of its line', 'text ```js\n', []]
	])('finds the languages of %s', (_, markdown, languages) => {
		expect([...languages_named_in(markdown)]).toEqual(languages);
	});

	it('register what overlapping loads ask for, each grammar after those it builds on', async () => {
		await Promise.all([load_grammars(['scss']), load_grammars(['typescript']), load_grammars(['html', 'nonsense'])]);
		const whole = await highlight_apart(null, ['scss', 'typescript', 'html']);
		for (const name of ['scss', 'typescript', 'html']) {
			expect(JSON.stringify(refractor.highlight(SAMPLE, name)), name).toBe(whole.trees[name]);
		}
	});
});

describe('a code block whose grammar comes after the note opens', () => {
	it.each([
		['a block made after opening', 'Some text\n', 'kotlin', 'val a = 1', 'val'],
		['a language set on a plain block', '```\ndef a; end\n```\n', 'rb', 'def a; end', 'def']
	])(
		'is highlighted once it is there, in a step that changes no saved text: %s',
		async (_, markdown, language, text, keyword) => {
			// Not named by the note: the session opens without it.
			expect(grammar_loaded(language)).toBe(false);
			const record = await start(markdown);
			const { view } = record;
			const code = view.state.schema.nodes.code_block;
			if (view.state.doc.firstChild?.type === code) {
				view.dispatch(view.state.tr.setNodeAttribute(0, 'language', language));
			} else {
				const end = view.state.doc.content.size;
				view.dispatch(view.state.tr.insert(end, code.create({ language }, view.state.schema.text(text))));
			}
			const edited = record.session.get_markdown();
			expect(edited).toContain(language);
			expect(record.root.querySelector('pre .token')).toBeNull();
			await record.session.highlighted();
			expect(grammar_loaded(language)).toBe(true);
			expect(record.root.querySelector('pre .token.keyword')?.textContent).toBe(keyword);
			expect(record.session.get_markdown()).toBe(edited);
			// Undo takes back the edit itself, not the highlighting; redo brings the edit back alone.
			undo(view.state, view.dispatch);
			expect(record.session.get_markdown()).toBe(markdown);
			redo(view.state, view.dispatch);
			expect(record.session.get_markdown()).toBe(edited);
			expect(record.root.querySelector('pre .token.keyword')?.textContent).toBe(keyword);
		}
	);

	it('is fetched ahead with every other module, registered only when a note names it', async () => {
		const loads = Object.values(GRAMMAR_MODULES).map((entry) => vi.spyOn(entry, 'load'));
		try {
			await prefetch_grammars();
			expect(loads.map((load) => load.mock.calls.length)).toEqual(loads.map(() => 1));
		} finally {
			loads.forEach((load) => load.mockRestore());
		}
		expect(['swift', 'toml', 'vbnet'].map(grammar_loaded)).toEqual([false, false, false]);
		const record = await start('```toml\na = 1\n```\n');
		expect(record.root.querySelector('pre .token')).not.toBeNull();
	});

	it('is highlighted in the first drawing when the note names it', async () => {
		expect(grammar_loaded('swift')).toBe(false);
		const record = await start('```swift\nlet a = 1\n```\n');
		expect(record.root.querySelector('pre .token.keyword')?.textContent).toBe('let');
	});
});
