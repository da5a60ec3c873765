import { resolve_image_source } from '../../assets/image_sources';
import type { EditorPortOptions } from '../editor_types';

/** Turns a source written in the note into the URL to load; a source that is no local file, or
 * one the window has no resolver for, stays as written. */
export type ImageSourceResolver = (source: string) => string | Promise<string>;

export function image_source_resolver(
	options: EditorPortOptions,
	note_path: () => string,
	vault_id: string | null
): ImageSourceResolver {
	return (source) => {
		const resolved = resolve_image_source(note_path(), source);
		if (resolved === null) return source;
		if (resolved.in === 'folder') {
			return options.resolve_asset_url_for_folder?.(resolved.folder, resolved.path) ?? source;
		}
		if (vault_id === null || options.resolve_asset_url_for_vault === undefined) return source;
		return options.resolve_asset_url_for_vault(vault_id, resolved.path);
	};
}

/** "dark" or "light" for a source meant for one colour scheme only. */
export function scheme_only(source: string): 'dark' | 'light' | null {
	if (source.endsWith('#gh-dark-mode-only')) return 'dark';
	if (source.endsWith('#gh-light-mode-only')) return 'light';
	return null;
}
