import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// The shell serves every route from this one page.
		adapter: adapter({ pages: '../build', assets: '../build', fallback: 'index.html', strict: true }),
		// A fixed name keeps the bootstrap script (and its CSP hash) the same from build to build.
		version: { name: '0.6.2' },
		// Pages live at the root of fennowick://localhost, never under file://.
		paths: { relative: false },
		alias: { $shared: 'src/shared' }
	}
};

export default config;
