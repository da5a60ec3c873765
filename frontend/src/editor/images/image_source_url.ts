import { resolve_image_source } from '../../assets/image_sources';
import type { EditorPortOptions } from '../editor_types';

/** Turns a source written in the note into the URL to load; a source that is no local file, or
 * one the window has no resolver for, stays as written. `size_of` gives the size in bytes of the
 * file the source loads from, for an image that failed to show (the back end refuses files too
 * large to decode at once); null when it is no local file or cannot be read. */
export interface ImageSourceResolver {
	(source: string): string | Promise<string>;
	size_of?: (source: string) => Promise<number | null>;
}

const ASSET_URL = /^fennowick-asset:/;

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
	const asset_size = options.asset_size;
	if (asset_size !== undefined) {
		// Asked of the address the image loads from: a vault's file and one beside a single file alike.
		resolve.size_of = async (source) => {
			const url = await Promise.resolve(resolve(source)).catch(() => null);
			if (url === null || !ASSET_URL.test(url)) return null;
			return asset_size(url).catch(() => null);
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

/** The text an image's error state shows: the file's size when it can be told. */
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
