import type { MilkdownPlugin } from '@milkdown/ctx';
import type { EditorPortOptions, EditorSessionEvents } from '../editor_types';
import { html_block_plugins } from '../html_block/html_block';
import { table_plugins } from '../table/tables';
import { image_paste_plugin } from '../images/image_paste';
import { inline_image_view } from '../images/inline_image_view';
import { image_source_resolver } from '../images/image_source_url';
import { show_resolved_image } from '../images/resolved_image';
import { remark_image_block, image_block_node } from '../images/image_block';
import { image_block_view, type ImageReveal } from '../images/image_block_view';
import { resolve_image_source, resolved_image_path } from '../../assets/image_sources';

/** What the rich-content plugins get from the session that installs them. */
export interface RichContentContext {
	options: EditorPortOptions;
	events: EditorSessionEvents;
	note_path: () => string;
	vault_id: string | null;
	/** A session only to be read: what serves editing alone is left out. */
	reading?: boolean;
}

/**
 * The places the plugin list keeps for images, raw HTML and tables with stored widths. An empty
 * place installs nothing.
 */
export interface RichContentPlugins {
	image_blocks: MilkdownPlugin[];
	inline_images: MilkdownPlugin[];
	html_blocks: MilkdownPlugin[];
	tables: MilkdownPlugin[];
	/** Installed only when the session has `on_image_paste_requested`. */
	image_paste: MilkdownPlugin[];
}

/** Reveals the local file a block's image source names, when the host can show files. */
function image_reveal(context: RichContentContext): ImageReveal | null {
	const reveal_file = context.events.on_reveal_file;
	if (reveal_file === undefined) return null;
	const local = (source: string) => {
		const resolved = resolve_image_source(context.note_path(), source);
		return resolved !== null && (resolved.in === 'folder' || context.vault_id !== null) ? resolved : null;
	};
	return {
		can_reveal: (source) => local(source) !== null,
		reveal: (source) => {
			const resolved = local(source);
			if (resolved !== null) reveal_file(resolved_image_path(resolved));
		}
	};
}

export function rich_content_plugins(context: RichContentContext): RichContentPlugins {
	const resolve_image = image_source_resolver(context.options, context.note_path, context.vault_id);
	const on_image = context.events.on_image_paste_requested;
	return {
		image_blocks: [remark_image_block, image_block_node, image_block_view(resolve_image, image_reveal(context))].flat(),
		inline_images: [inline_image_view(resolve_image)],
		html_blocks: html_block_plugins({
			load_image: (image, source) => show_resolved_image(image, source, resolve_image)
		}),
		tables: table_plugins(context.events.on_table_widths_reset_requested, context.reading === true),
		image_paste:
			on_image === undefined
				? []
				: [
						image_paste_plugin({
							on_image,
							clipboard_image: context.options.clipboard_image,
							on_failure: context.events.on_image_paste_failed
						})
					]
	};
}
