// The address of a file a note names, for the PDF page: in the asset scheme's folder form, with
// the nearest folder above the note that holds the file (the back end serves the note's folder
// and the folders above it for the job).

function segments(path: string): string[] {
	return path.split('/').filter((segment) => segment !== '' && segment !== '.');
}

/** `target` joined to `folder` and normalised, or null when it climbs above the root. */
function resolve(folder: string, target: string): string[] | null {
	const parts = target.startsWith('/') ? [] : segments(folder);
	for (const segment of segments(target)) {
		if (segment === '..') {
			if (parts.length === 0) return null;
			parts.pop();
		} else {
			parts.push(segment);
		}
	}
	return parts;
}

/** A source that names a file by path: no scheme, no fragment alone, not protocol-relative. */
export function is_relative_source(source: string): boolean {
	if (source === '' || source.startsWith('#') || source.startsWith('//')) return false;
	return !/^[a-z][a-z0-9+.-]*:/i.test(source);
}

// The schemes of what the program loads itself; a page of its own loads nothing else.
const PROGRAM_SCHEMES = new Set(['data', 'blob', 'fennowick', 'fennowick-asset']);

/** A source the program loads: a file it serves, or an address of its own. Not a remote one. */
export function is_loaded_by_program(source: string): boolean {
	if (source.startsWith('//')) return false;
	const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(source)?.[1];
	return scheme === undefined || PROGRAM_SCHEMES.has(scheme.toLowerCase());
}

function decoded(path: string): string {
	try {
		return decodeURI(path);
	} catch {
		return path;
	}
}

/** The asset URL of `source` as written in the note at the absolute `note_path`. */
export function job_asset_url(note_path: string, source: string): string | null {
	return folder_asset_url('/' + segments(note_path).slice(0, -1).join('/'), source);
}

/** The asset URL of `source` as written in a note of the absolute `note_folder`. */
export function folder_asset_url(note_folder: string, source: string): string | null {
	if (!is_relative_source(source)) return null;
	const path = decoded(source.replace(/[?#].*$/, ''));
	const folder = segments(note_folder);
	const target = resolve('/' + folder.join('/'), path);
	if (target === null || target.length === 0) return null;
	let shared = 0;
	while (shared < folder.length && shared < target.length - 1 && folder[shared] === target[shared]) shared += 1;
	const root = '/' + folder.slice(0, shared).join('/');
	const rest = target.slice(shared).map(encodeURIComponent).join('/');
	return `fennowick-asset://folder/${encodeURIComponent(root)}/${rest}`;
}
