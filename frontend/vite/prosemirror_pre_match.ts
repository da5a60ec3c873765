// When ProseMirror's view updates a node's children, it first pairs the node's last children with
// their views, from the end backwards for as long as they are unchanged, and records each pair in
// a new Map. After a key typed near the top of a long note that is every block after the caret's:
// ten thousand Map entries for each key in a 1 MB note, most of the view's update. The build has
// each view keep its pairing on itself instead, tagged with the pass that made it, and the update
// reads it back as it read the Map; what is paired, and so drawn, stays the same.
import type { Plugin } from 'vite';

const MODULE = /[\\/]node_modules[\\/]prosemirror-view[\\/]dist[\\/]index\.js$/;

const RECORD = `class PreMatched {
    has(desc) { return desc.preMatchedBy === this; }
    get(desc) { return desc.preMatchedBy === this ? desc.preMatchIndex : undefined; }
    set(desc, index) { desc.preMatchedBy = this; desc.preMatchIndex = index; }
}
function preMatch(frag, parentDesc) {`;

// Each text once in the module: a version that changed them fails the build instead of going unpatched.
const REPLACEMENTS: readonly (readonly [string, string])[] = [
	['function preMatch(frag, parentDesc) {', RECORD],
	[
		'let fI = frag.childCount, matched = new Map, matches = [];',
		'let fI = frag.childCount, matched = new PreMatched, matches = [];'
	]
];

/** The view module's code with its pairing kept on the views. */
export function pre_match_on_views(code: string): string {
	let patched = code;
	for (const [from, to] of REPLACEMENTS) {
		const at = patched.indexOf(from);
		if (at < 0 || patched.indexOf(from, at + 1) >= 0)
			throw new Error(`prosemirror-view: expected one "${from}"; the pre-match patch needs updating`);
		patched = patched.slice(0, at) + to + patched.slice(at + from.length);
	}
	return patched;
}

/** The view module itself: not its text asked for with a query (`?raw`). */
export function is_prosemirror_view(id: string): boolean {
	return MODULE.test(id);
}

export function prosemirror_pre_match(): Plugin {
	return {
		name: 'fennowick-prosemirror-pre-match',
		transform(code, id) {
			return is_prosemirror_view(id) ? { code: pre_match_on_views(code), map: null } : null;
		}
	};
}
