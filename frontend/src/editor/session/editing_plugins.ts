import type { Ctx, MilkdownPlugin } from '@milkdown/ctx';
import { clipboard } from '@milkdown/plugin-clipboard';
import { cursor, dropIndicatorConfig } from '@milkdown/plugin-cursor';
import { history } from '@milkdown/plugin-history';
import { indent } from '@milkdown/plugin-indent';
import { code_block_ui } from '../code_block/code_block_ui';
import type { CodeBlockHeight } from '../editor_types';
import { image_block_converter } from '../images/image_block_converter';
import { paste_plugin } from '../paste/paste';
import { leading_block_escape_plugin, trailing_block_escape_plugin } from '../plugins/block_escapes';
import { code_block_bounds_keymap } from '../plugins/code_block_bounds';
import { dirty_state_config, dirty_state_plugin } from '../plugins/dirty_state';
import { doc_change_plugin } from '../plugins/doc_change';
import { find_highlight_plugin } from '../plugins/find_highlight';
import { link_tooltip_plugin } from '../plugins/link_tooltip';
import { autolink_end_plugin } from '../plugins/autolink_end';
import { mark_boundary_escape_plugin } from '../plugins/mark_boundary_escape';
import { markdown_link_converter } from '../plugins/markdown_link_converter';
import { slash_menu_plugin } from '../plugins/slash_menu';
import { task_item_split_plugin } from '../plugins/task_item_split';
import type { RichContentContext } from './rich_content';

export interface EditingPluginInput extends RichContentContext {
	/** The text the editor's first document is read from; null for a first screen, which is not the note. */
	loaded_markdown: string | null;
	on_dirty_state_change: (is_dirty: boolean) => void;
	on_document_change: () => void;
	on_code_block_heights_change: (heights: CodeBlockHeight[]) => void;
}

/**
 * What serves typing, keys, the caret, history, paste and the popups, in the places the plugin
 * list keeps for them. A session only to be read goes without all of it, and the PDF page, which
 * only reads, is built without this module.
 */
export interface EditingPlugins {
	before_presets: MilkdownPlugin[];
	after_tables: MilkdownPlugin[];
	/** The code block view with its header, buttons and handles. */
	code_blocks: MilkdownPlugin[];
	after_code_blocks: MilkdownPlugin[];
	converters: MilkdownPlugin[];
	after_wiki_links: MilkdownPlugin[];
	/** Settings of the plugins above, applied in the editor's configuration step. */
	configure: (ctx: Ctx) => void;
}

export function editing_plugins(input: EditingPluginInput): EditingPlugins {
	return {
		before_presets: [task_item_split_plugin],
		// The drop cursor's configuration is set in `configure`.
		after_tables: [leading_block_escape_plugin, trailing_block_escape_plugin, cursor].flat(),
		code_blocks: code_block_ui({ on_heights_change: input.on_code_block_heights_change }),
		// Tab inserts two spaces (the plugin's own setting).
		after_code_blocks: [code_block_bounds_keymap, indent, link_tooltip_plugin].flat(),
		converters: [markdown_link_converter, image_block_converter],
		after_wiki_links: [
			slash_menu_plugin,
			mark_boundary_escape_plugin,
			autolink_end_plugin,
			find_highlight_plugin,
			doc_change_plugin(input.on_document_change),
			history,
			dirty_state_config,
			dirty_state_plugin,
			paste_plugin({ unicode_tables: input.options.unicode_tables }),
			clipboard
		].flat(),
		configure: (ctx) => {
			ctx.set(dropIndicatorConfig.key, { class: 'crepe-drop-cursor', width: 4, color: false });
			ctx.set(dirty_state_config.key, {
				on_dirty_state_change: input.on_dirty_state_change,
				loaded_markdown: input.loaded_markdown
			});
		}
	};
}
