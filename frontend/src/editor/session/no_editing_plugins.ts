// The PDF page's build takes this module for editing_plugins.ts (vite.pdf.config.ts): the page
// only reads notes, so its editor code goes without what serves editing, a tenth of its size.
import type { EditingPluginInput, EditingPlugins } from './editing_plugins';

export type { EditingPluginInput, EditingPlugins };

export function editing_plugins(input: EditingPluginInput): EditingPlugins {
	void input;
	throw new Error('This page only reads notes: it has no editing plugins');
}
