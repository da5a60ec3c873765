import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	// The DOM cleanup after each test is set up by vitest_setup.ts, in the files that have a DOM.
	plugins: [tailwindcss(), sveltekit(), svelteTesting({ autoCleanup: false })],
	resolve: {
		alias: {
			// One decoder of Markdown's named character references on the page and in its parse worker,
			// so that both read a note alike: the package's own table (its export for workers; its
			// browser export asks the page's HTML parser, which a worker does not have).
			'decode-named-character-reference': decodeURIComponent(
				new URL('./node_modules/decode-named-character-reference/index.js', import.meta.url).pathname
			)
		}
	},
	test: {
		environment: 'jsdom',
		include: ['src/**/*.test.ts'],
		setupFiles: ['./src/vitest_setup.ts'],
		// Vitest leaves one CPU to its main process by default; on two CPUs that is one test file at
		// a time with the second CPU mostly idle, so a file runs on every CPU. With less CPU each, a
		// test gets the limit the heavy suites already set for themselves.
		maxWorkers: '100%',
		// Style sheets stay out of the test page, but a test may read one's text (`?raw`).
		css: { include: [/\.css\?raw$/] },
		testTimeout: 20_000
	}
});
