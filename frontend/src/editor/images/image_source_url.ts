import { resolve_image_source } from '../../assets/image_sources';
import type { EditorPortOptions } from '../editor_types';

/** Turns a source written in the note into the URL to load; a source that is no local file, or
 * one the window has no resolver for, stays as written. `size_of` gives a vault file's size in
 * bytes, for an image that failed to show (the back end refuses files too large to decode at
 * once); null when it is no vault file or cannot be read. */
export interface ImageSourceResolver {
	(source: string): string | Promise<string>;
	size_of?: (source: string) => Promise<number | null>;
}

export function image_source_resolver(
	options: EditorPortOptions,
	note_path: () => string,
	vault_id: string | null
): ImageSourceResolver {
	const resolve: ImageSourceResolver = (source) => {
		const resolved = resolve_image_source(note_path(), source);
		if (resolved === null) return source;
		if (resolved.in === 'folder') {
			return options.resolve_asset_url_for_folder?.(resolved.folder, resolved.path) ?? source;
		}
		if (vault_id === null || options.resolve_asset_url_for_vault === undefined) return source;
		return options.resolve_asset_url_for_vault(vault_id, resolved.path);
	};
	const size_for_vault = options.asset_size_for_vault;
	if (vault_id !== null && size_for_vault !== undefined) {
		resolve.size_of = async (source) => {
			const resolved = resolve_image_source(note_path(), source);
			if (resolved === null || resolved.in === 'folder') return null;
			return size_for_vault(vault_id, resolved.path).catch(() => null);
		};
	}
	return resolve;
}

/** "312 MB", "4.2 MB", "640 KB", "12 bytes": a file size as the error state of an image says it. */
export function file_size_text(bytes: number): string {
	const units: [number, string][] = [
		[1024 ** 3, 'GB'],
		[1024 ** 2, 'MB'],
		[1024, 'KB']
	];
	for (const [size, unit] of units) {
		if (bytes >= size) {
			const value = bytes / size;
			return `${value >= 10 ? Math.round(value) : value.toFixed(1)} ${unit}`;
		}
	}
	return `${bytes} bytes`;
}

/** The text an image's error state shows: the file's size when the vault holds it. */
export async function image_error_text(resolve: ImageSourceResolver, source: string): Promise<string | null> {
	const size = await (resolve.size_of?.(source) ?? Promise.resolve(null));
	return size === null ? null : `Image not shown (${file_size_text(size)})`;
}

/** "dark" or "light" for a source meant for one colour scheme only. */
export function scheme_only(source: string): 'dark' | 'light' | null {
	if (source.endsWith('#gh-dark-mode-only')) return 'dark';
	if (source.endsWith('#gh-light-mode-only')) return 'light';
	return null;
}
