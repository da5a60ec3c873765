// The user's own order for names and paths: the platform's default collation, not bytes.
// One collator for the page; its `compare` is far cheaper than `localeCompare` per call.
const collator = new Intl.Collator();

export const locale_compare: (a: string, b: string) => number = collator.compare;
