// The PDF render page's own entry (pdf.html), built after the app into the same folder: a page of
// the command line that needs neither the app's router nor its root layout. Its files go with the
// app's files named by their content, which the shell serves as kept for good.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';
import { module_aliases } from './vite/module_aliases';
import { prosemirror_pre_match } from './vite/prosemirror_pre_match';
import { pseudo_element_resets } from './vite/pseudo_element_resets';

export default defineConfig({
	plugins: [tailwindcss(), svelte(), pseudo_element_resets(), prosemirror_pre_match()],
	resolve: {
		alias: [
			...module_aliases,
			// The app's build has it from svelte.config.js.
			{ find: /^\$shared\//, replacement: decodeURIComponent(new URL('./src/shared/', import.meta.url).pathname) },
			// The page only reads: its sessions never take the editing plugins.
			{
				find: /^\.\/editing_plugins$/,
				replacement: decodeURIComponent(
					new URL('./src/editor/session/no_editing_plugins.ts', import.meta.url).pathname
				)
			}
		]
	},
	build: {
		outDir: '../build',
		emptyOutDir: false,
		assetsDir: '_app/immutable/pdf',
		// The shell's pages load modules of their own origin only: no polyfill for old engines.
		modulePreload: { polyfill: false },
		rollupOptions: { input: 'pdf.html' }
	}
});
