// The user's own order for names and paths: the platform's default collation, not bytes.
// One collator for the page; its `compare` is far cheaper than `localeCompare` per call. It is
// made at the first comparison: making one takes the page several milliseconds, which a window
// whose first frame sorts nothing (a folder of one note) does not spend before it.
let collator: Intl.Collator | null = null;

export function locale_compare(a: string, b: string): number {
	collator ??= new Intl.Collator();
	return collator.compare(a, b);
}
