import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';
import { prosemirror_pre_match } from './vite/prosemirror_pre_match';
import { pseudo_element_resets } from './vite/pseudo_element_resets';
import { module_aliases } from './vite/module_aliases';

const TESTS = ['src/**/*.test.ts'];
// Test files that a VM context cannot run as they are: Node's module hooks (Tailwind's compiler)
// are missing there, and its structuredClone, Node's own, makes objects of another realm, which
// toStrictEqual tells apart from the context's.
const OWN_REALM = [
	'src/styles/app_css.test.ts',
	'src/editor/session/markdown_syntax.test.ts',
	'src/editor/session/parse_in_worker.test.ts'
];

export default defineConfig({
	// The DOM cleanup after each test is set up by vitest_setup.ts, in the files that have a DOM.
	plugins: [
		tailwindcss(),
		sveltekit(),
		svelteTesting({ autoCleanup: false }),
		pseudo_element_resets(),
		prosemirror_pre_match()
	],
	resolve: { alias: module_aliases },
	test: {
		environment: 'jsdom',
		// Run through the aliases above, as the page's build does: the Prism plugin's refractor is the core.
		// Refractor's grammars go through the same module runner: loaded as external modules of a VM
		// context, two overlapping imports of grammars that share one (C++ and Objective-C both
		// import C's) now and then failed to link it ("request for './clike.js' is not in cache").
		server: { deps: { inline: ['@milkdown/plugin-prism', 'refractor'] } },
		// The page loads the closed dialogs' code after a starting window's first frame; the tests'
		// shells, past their start, take it at once.
		alias: [
			{
				find: /^\.\/dialogs_host_view$/,
				replacement: decodeURIComponent(
					new URL('./src/app_shell/dialogs_host_view_at_once.ts', import.meta.url).pathname
				)
			}
		],
		setupFiles: ['./src/vitest_setup.ts'],
		// Vitest leaves one CPU to its main process by default; on two CPUs that is one test file at
		// a time with the second CPU mostly idle, so a file runs on every CPU. With less CPU each, a
		// test gets the limit the heavy suites already set for themselves.
		maxWorkers: '100%',
		// Style sheets stay out of the test page, but a test may read one's text (`?raw`).
		css: { include: [/\.css\?raw$/] },
		testTimeout: 20_000,
		// A project's lists add to the root's: each project names its own files.
		projects: [
			{
				// Each file still gets its own modules and its own jsdom window, in a fresh VM context of
				// a worker that lives on: jsdom and the test runner are loaded once per worker instead of
				// once per file, which was most of a file's time.
				extends: true,
				test: { name: 'vm', pool: 'vmThreads', include: TESTS, exclude: OWN_REALM }
			},
			{ extends: true, test: { name: 'forks', pool: 'forks', include: OWN_REALM } }
		]
	}
});
