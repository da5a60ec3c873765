import type { MilkdownPlugin } from '@milkdown/ctx';
import type { EditorPortOptions } from '../editor_port';
import type { EditorSessionEvents } from '../editor_types';
import { html_block_plugins } from '../html_block/html_block';
import { paste_plugin } from '../paste/paste';
import { link_tooltip_plugin } from '../plugins/link_tooltip';
import { markdown_link_converter } from '../plugins/markdown_link_converter';
import { table_plugins } from '../table/tables';

/** What the rich-content plugins get from the session that installs them. */
export interface RichContentContext {
	options: EditorPortOptions;
	events: EditorSessionEvents;
	note_path: () => string;
	vault_id: string | null;
}

/**
 * The places the plugin list keeps for images, raw HTML, tables with stored widths, the link
 * tooltip and converters, and paste handling. An empty place installs nothing.
 */
export interface RichContentPlugins {
	image_blocks: MilkdownPlugin[];
	inline_images: MilkdownPlugin[];
	html_blocks: MilkdownPlugin[];
	tables: MilkdownPlugin[];
	link_tooltip: MilkdownPlugin[];
	link_converter: MilkdownPlugin[];
	image_block_converter: MilkdownPlugin[];
	paste: MilkdownPlugin[];
	/** Installed only when the session has `on_image_paste_requested`. */
	image_paste: MilkdownPlugin[];
}

export function rich_content_plugins(context: RichContentContext): RichContentPlugins {
	return {
		image_blocks: [],
		inline_images: [],
		html_blocks: html_block_plugins(),
		tables: table_plugins(context.events.on_table_widths_reset_requested),
		link_tooltip: [link_tooltip_plugin],
		link_converter: [markdown_link_converter],
		image_block_converter: [],
		paste: [paste_plugin({ unicode_tables: context.options.unicode_tables })],
		image_paste: []
	};
}
