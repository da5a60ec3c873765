import type { Ctx, MilkdownPlugin } from '@milkdown/ctx';
import { prism, prismConfig } from '@milkdown/plugin-prism';
import { headingIdGenerator } from '@milkdown/preset-commonmark';
import { reading_code_block_view } from '../code_block/reading_code_block_view';
import { highlight_appended_blocks_alone } from '../code_block/appended_highlighting';
import { grammar_requests } from '../code_block/code_highlight';
import { refractor } from '../code_block/highlighter';
import type { CursorInfo } from '../editor_types';
import { frontmatter } from '../frontmatter/frontmatter';
import { cursor_tracker, type CursorTracker } from '../plugins/cursor_tracker';
import { editor_context_plugin } from '../plugins/editor_context';
import { link_click_plugin } from '../plugins/link_clicks';
import { list_item_view } from '../plugins/list_item_view';
import { placeholder_plugin } from '../plugins/placeholder';
import { wiki_link_plugin } from '../plugins/wiki_link';
import { document_node } from './document_node';
import { editing_plugins, type EditingPluginInput } from './editing_plugins';
import { commonmark_preset, gfm_without_tables, without_typing } from './milkdown_presets';
import { rich_content_plugins } from './rich_content';

export interface PluginListInput extends EditingPluginInput {
	initial_note_path: string;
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
	// A session only to be read goes without what serves editing alone.
	const editing = input.reading ? null : editing_plugins(input);
	const presets = (plugins: MilkdownPlugin[]) => (input.reading ? without_typing(plugins) : plugins);
	const plugins: MilkdownPlugin[][] = [
		editing?.before_presets ?? [],
		presets(commonmark_preset),
		[document_node],
		frontmatter,
		rich.image_blocks,
		rich.inline_images,
		rich.html_blocks,
		presets(gfm_without_tables),
		rich.tables,
		editing?.after_tables ?? [],
		prism,
		[grammar_requests],
		editing?.code_blocks ?? [reading_code_block_view],
		editing?.after_code_blocks ?? [],
		[list_item_view],
		editing?.converters ?? [],
		[editor_context_plugin(input.initial_note_path)],
		[wiki_link_plugin],
		editing?.after_wiki_links ?? [],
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
			editing?.configure(ctx);
		},
		cursor_tracker: tracker
	};
}
