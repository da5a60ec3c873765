// Which font families this system has, as the back end finds them: the stacks the page applies
// leave out the missing ones. WebKitGTK resolves every family of a stack through fontconfig for
// each font description (size, weight, style) it meets, and a missing family is a full failed
// match each time: with the default stacks that was half the first style of a note.

/** Answers which of the named families are installed. */
export type AskInstalledFamilies = (families: string[]) => Promise<string[]>;

/**
 * The names WebKitGTK resolves without a family lookup: the generic families and the GTK system
 * font. It looks up the others, `-apple-system` and `ui-monospace` too, as family names.
 */
const GENERIC_FAMILIES: ReadonlySet<string> = new Set([
	'serif',
	'sans-serif',
	'monospace',
	'cursive',
	'fantasy',
	'system-ui',
	'math',
	'emoji',
	'fangsong'
]);

/** One family of a stack: a CSS string (`quoted`) or an identifier sequence as written. */
export interface StackFamily {
	name: string;
	quoted: boolean;
}

// Fontconfig and WebKit compare family names ignoring ASCII case.
const key_of = (name: string) => name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

export function is_generic_family(family: StackFamily): boolean {
	return !family.quoted && GENERIC_FAMILIES.has(key_of(family.name));
}

let ask: AskInstalledFamilies | null = null;
const known = new Map<string, boolean>();
let pending: Promise<void> | null = null;

/** Starts the page's answers, asking at once for the families it will surely meet. */
export function start_font_families(ask_installed: AskInstalledFamilies, families: readonly string[]): void {
	if (ask !== null) return;
	ask = ask_installed;
	void installed_filter(families);
}

/** Whether the named families pass the filter; null while one is not known yet. */
export type FamilyFilter = (family: StackFamily) => boolean;

/** Keeps every family: for a page that cannot ask, or when asking failed. */
export const keep_all: FamilyFilter = () => true;

function filter_of_known(): FamilyFilter {
	return (family) => is_generic_family(family) || known.get(key_of(family.name)) === true;
}

/**
 * The filter for stacks of these families, at once when every one is known (or nothing asks,
 * as in a page without a back end); null when one is still to be asked.
 */
export function known_filter(families: readonly string[]): FamilyFilter | null {
	if (ask === null) return keep_all;
	return families.every((name) => known.has(key_of(name))) ? filter_of_known() : null;
}

/** The filter once every one of these families is known; keeps every family when asking fails. */
export function installed_filter(families: readonly string[]): Promise<FamilyFilter> {
	const at_once = known_filter(families);
	if (at_once !== null) return Promise.resolve(at_once);
	const asking = ask;
	if (asking === null) return Promise.resolve(keep_all);
	const unknown = [...new Set(families.filter((name) => !known.has(key_of(name))))];
	// One answer at a time, so that an earlier answer never lands after a later one.
	const answer = async () => {
		const missing = unknown.filter((name) => !known.has(key_of(name)));
		if (missing.length === 0) return;
		const installed = new Set((await asking(missing)).map(key_of));
		for (const name of missing) known.set(key_of(name), installed.has(key_of(name)));
	};
	// The first is asked at once, as the page's scripts start.
	const answered = pending === null ? answer() : pending.then(answer);
	pending = answered.catch(() => {});
	return answered.then(
		() => filter_of_known(),
		() => keep_all
	);
}
