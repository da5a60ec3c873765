// Where an image source written in a note points, the URL that loads it and the link a note
// gets for a stored image. Vault notes resolve inside the vault root (".." never leaves it);
// a note outside any vault resolves beside its own file.
import { absolute_parent, is_absolute_path } from '$shared/paths';

/** What a source written in a note points at: a file of the vault, or one relative to a folder. */
export type ResolvedImageSource = { in: 'root'; path: string } | { in: 'folder'; folder: string; path: string };

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Each "/" segment URI-component encoded. */
export function encode_segments(path: string): string {
	return path.split('/').map(encodeURIComponent).join('/');
}

function non_empty_segments(path: string): string[] {
	return path.split('/').filter((segment) => segment !== '');
}

export function resolve_image_source(note_path: string, source: string): ResolvedImageSource | null {
	if (SCHEME.test(source)) return null;
	let decoded: string;
	try {
		decoded = decodeURIComponent(source.replace(/[?#].*$/s, ''));
	} catch {
		return null;
	}
	if (is_absolute_path(note_path)) {
		return { in: 'folder', folder: absolute_parent(note_path), path: decoded };
	}
	const parts = non_empty_segments(note_path).slice(0, -1);
	for (const segment of non_empty_segments(decoded)) {
		if (segment === '..') parts.pop();
		else if (segment !== '.') parts.push(segment);
	}
	return { in: 'root', path: parts.join('/') };
}

export function resolved_image_path(resolved: ResolvedImageSource): string {
	return resolved.in === 'root' ? resolved.path : `${resolved.folder}/${resolved.path}`;
}

export function relative_asset_link(note_path: string, asset_path: string): string {
	if (is_absolute_path(note_path)) return encode_segments(asset_path);
	const from = non_empty_segments(note_path).slice(0, -1);
	const to = non_empty_segments(asset_path);
	let shared = 0;
	while (shared < from.length && shared < to.length && from[shared] === to[shared]) shared += 1;
	const link = [...from.slice(shared).map(() => '..'), ...to.slice(shared)];
	return encode_segments(link.join('/'));
}

function relative_between_absolute(from_folder: string, to_file: string): string {
	const from = non_empty_segments(from_folder);
	const to = non_empty_segments(to_file);
	let shared = 0;
	while (shared < from.length && shared < to.length && from[shared] === to[shared]) shared += 1;
	return encode_segments([...from.slice(shared).map(() => '..'), ...to.slice(shared)].join('/'));
}

/**
 * The source that names, from a note's new place, the root file an image source named from an
 * untitled note (which resolves from the root); null when the source needs no change. `to` is the
 * new vault-relative path, or an absolute path outside the root at `root_path`.
 */
export function moved_draft_image_source(
	source: string,
	draft_path: string,
	to: { note_path: string; root_path: string }
): string | null {
	const resolved = resolve_image_source(draft_path, source);
	if (resolved === null || resolved.in !== 'root' || resolved.path === '') return null;
	const suffix = /[?#].*$/s.exec(source)?.[0] ?? '';
	const link = is_absolute_path(to.note_path)
		? relative_between_absolute(
				to.note_path.slice(0, to.note_path.lastIndexOf('/')),
				`${to.root_path}/${resolved.path}`
			)
		: relative_asset_link(to.note_path, resolved.path);
	const moved = link + suffix;
	return moved === source ? null : moved;
}
