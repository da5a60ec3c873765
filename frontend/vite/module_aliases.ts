// The module aliases of every build of the front end (the app, the PDF page) and of its tests.
import type { Alias } from 'vite';

export const module_aliases: Alias[] = [
	// The Prism plugin highlights with the program's own highlighter, whose grammars load as notes
	// name them: refractor's common set, which the plugin's module imports, is never loaded.
	{ find: /^refractor$/, replacement: 'refractor/core' },
	{
		// One decoder of Markdown's named character references on the page and in its parse worker,
		// so that both read a note alike: the package's own table (its export for workers; its
		// browser export asks the page's HTML parser, which a worker does not have).
		find: 'decode-named-character-reference',
		replacement: decodeURIComponent(
			new URL('../node_modules/decode-named-character-reference/index.js', import.meta.url).pathname
		)
	}
];
