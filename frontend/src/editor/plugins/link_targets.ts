import { last_segment } from '$shared/paths';

export type LinkTarget = { kind: 'external'; url: string } | { kind: 'internal'; target: string } | { kind: 'none' };

// Schemes that may run or read something when opened; a click on such a link does nothing.
const INERT_SCHEMES = new Set(['javascript', 'data', 'file', 'vbscript', 'blob']);
const OPENER_SCHEMES = new Set(['http', 'https', 'mailto']);

function scheme_of(href: string): string | null {
	const cleaned = href.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
	const found = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(cleaned);
	return found === null ? null : found[1].toLowerCase();
}

function decode(text: string): string {
	try {
		return decodeURIComponent(text);
	} catch {
		return text;
	}
}

/** What a click on a link with this target does: open it outside, open a note, or nothing. */
export function classify_link(href: string): LinkTarget {
	const scheme = scheme_of(href);
	if (scheme !== null && INERT_SCHEMES.has(scheme)) return { kind: 'none' };
	if (scheme !== null && OPENER_SCHEMES.has(scheme)) {
		if (scheme === 'mailto') return { kind: 'external', url: href.trim() };
		try {
			const url = new URL(href.trim());
			if (url.protocol === 'http:' || url.protocol === 'https:') return { kind: 'external', url: href.trim() };
		} catch {
			// Not an absolute URL after all: read it as a note path below.
		}
	}
	// Any other scheme names no note, and the program has nothing that opens it.
	if (scheme !== null && scheme.length > 1 && !OPENER_SCHEMES.has(scheme)) return { kind: 'none' };
	if (href.trim() === '') return { kind: 'none' };
	let target = href;
	const hash = target.indexOf('#');
	if (hash >= 0) target = target.slice(0, hash);
	const query = target.indexOf('?');
	if (query >= 0) target = target.slice(0, query);
	target = decode(target.trim());
	if (target === '') return { kind: 'none' };
	const last = last_segment(target);
	if (last === '') return { kind: 'none' };
	if (last.includes('.') && !last.toLowerCase().endsWith('.md')) return { kind: 'none' };
	return { kind: 'internal', target };
}
