import type { Ctx, MilkdownPlugin } from '@milkdown/ctx';
import { clipboard } from '@milkdown/plugin-clipboard';
import { cursor, dropIndicatorConfig } from '@milkdown/plugin-cursor';
import { history } from '@milkdown/plugin-history';
import { indent } from '@milkdown/plugin-indent';
import { prism, prismConfig } from '@milkdown/plugin-prism';
import { headingIdGenerator } from '@milkdown/preset-commonmark';
import { code_block_ui } from '../code_block/code_block_ui';
import { reading_code_block_view } from '../code_block/reading_code_block_view';
import { highlight_appended_blocks_alone } from '../code_block/appended_highlighting';
import { grammar_requests } from '../code_block/code_highlight';
import { refractor } from '../code_block/highlighter';
import type { CodeBlockHeight, CursorInfo } from '../editor_types';
import { frontmatter } from '../frontmatter/frontmatter';
import { leading_block_escape_plugin, trailing_block_escape_plugin } from '../plugins/block_escapes';
import { code_block_bounds_keymap } from '../plugins/code_block_bounds';
import { cursor_tracker, type CursorTracker } from '../plugins/cursor_tracker';
import { dirty_state_config, dirty_state_plugin } from '../plugins/dirty_state';
import { doc_change_plugin } from '../plugins/doc_change';
import { editor_context_plugin } from '../plugins/editor_context';
import { find_highlight_plugin } from '../plugins/find_highlight';
import { link_click_plugin } from '../plugins/link_clicks';
import { list_item_view } from '../plugins/list_item_view';
import { autolink_end_plugin } from '../plugins/autolink_end';
import { mark_boundary_escape_plugin } from '../plugins/mark_boundary_escape';
import { placeholder_plugin } from '../plugins/placeholder';
import { slash_menu_plugin } from '../plugins/slash_menu';
import { task_item_split_plugin } from '../plugins/task_item_split';
import { wiki_link_plugin } from '../plugins/wiki_link';
import { document_node } from './document_node';
import { commonmark_preset, gfm_without_tables } from './milkdown_presets';
import { rich_content_plugins, type RichContentContext } from './rich_content';

export interface PluginListInput extends RichContentContext {
	initial_note_path: string;
	/** The text the editor's first document is read from; null for a first screen, which is not the note. */
	loaded_markdown: string | null;
	on_dirty_state_change: (is_dirty: boolean) => void;
	on_document_change: () => void;
	on_code_block_heights_change: (heights: CodeBlockHeight[]) => void;
	on_cursor_change?: (cursor: CursorInfo) => void;
}

export interface PluginList {
	plugins: MilkdownPlugin[];
	/** Settings of the plugins above, applied in the editor's configuration step. */
	configure: (ctx: Ctx) => void;
	cursor_tracker: CursorTracker | null;
}

/** The editor's plugins, in the order that decides which one sees a key or a change first. */
export function build_plugin_list(input: PluginListInput): PluginList {
	const rich = rich_content_plugins(input);
	const { events } = input;
	const tracker = input.on_cursor_change === undefined ? null : cursor_tracker(input.on_cursor_change);
	// What serves typing, keys, the caret, history, paste and the popups; a session only to be read
	// goes without it.
	const editing = (...only: MilkdownPlugin[][]): MilkdownPlugin[][] => (input.reading ? [] : only);
	const plugins: MilkdownPlugin[][] = [
		...editing([task_item_split_plugin]),
		commonmark_preset,
		[document_node],
		frontmatter,
		rich.image_blocks,
		rich.inline_images,
		rich.html_blocks,
		// 7: the drop cursor's configuration is set in `configure`.
		gfm_without_tables,
		rich.tables,
		...editing([leading_block_escape_plugin], [trailing_block_escape_plugin], cursor),
		prism,
		[grammar_requests],
		input.reading
			? [reading_code_block_view]
			: code_block_ui({ on_heights_change: input.on_code_block_heights_change }),
		...editing(
			code_block_bounds_keymap,
			// Tab inserts two spaces (the plugin's own setting).
			indent,
			rich.link_tooltip
		),
		[list_item_view],
		...editing(rich.link_converter, rich.image_block_converter),
		[editor_context_plugin(input.initial_note_path)],
		[wiki_link_plugin],
		...editing(
			[slash_menu_plugin],
			[mark_boundary_escape_plugin],
			[autolink_end_plugin],
			[find_highlight_plugin],
			[doc_change_plugin(input.on_document_change)],
			history,
			[dirty_state_config, dirty_state_plugin],
			rich.paste,
			[clipboard]
		),
		events.on_internal_link_click === undefined
			? []
			: [
					link_click_plugin({
						on_internal_link_click: events.on_internal_link_click,
						on_external_link_click: events.on_external_link_click
					})
				],
		tracker === null ? [] : [tracker.plugin],
		events.on_image_paste_requested === undefined ? [] : rich.image_paste,
		// The hint the content styles show in an empty note.
		[placeholder_plugin]
	];
	return {
		plugins: plugins.flat(),
		configure: (ctx) => {
			ctx.set(headingIdGenerator.key, () => '');
			ctx.set(prismConfig.key, { configureRefractor: () => refractor });
			highlight_appended_blocks_alone(ctx);
			if (input.reading) return;
			ctx.set(dropIndicatorConfig.key, { class: 'crepe-drop-cursor', width: 4, color: false });
			ctx.set(dirty_state_config.key, {
				on_dirty_state_change: input.on_dirty_state_change,
				loaded_markdown: input.loaded_markdown
			});
		},
		cursor_tracker: tracker
	};
}
