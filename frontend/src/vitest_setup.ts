import '@testing-library/jest-dom/vitest';

// jsdom has no layout; the editor measures text ranges to scroll the caret into view.
const empty_rect = () => new DOMRect(0, 0, 0, 0);
for (const proto of [Range.prototype, Element.prototype] as {
	getClientRects?: unknown;
	getBoundingClientRect?: unknown;
}[]) {
	proto.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] });
	proto.getBoundingClientRect ??= empty_rect;
}
