import { afterEach, describe, expect, it, vi } from 'vitest';
import { create_key_sink } from './key_sink';

const PANE = 'NoteEditor__pane';

function page() {
	const pane = document.createElement('div');
	pane.className = PANE;
	const editor = document.createElement('div');
	// jsdom has no editing: the element is made a focusable text field by hand.
	editor.tabIndex = 0;
	Object.defineProperty(editor, 'isContentEditable', { value: true });
	pane.append(editor);
	const find = document.createElement('input');
	const button = document.createElement('button');
	document.body.append(pane, find, button);
	const on_taken = vi.fn();
	const sink = create_key_sink(PANE, on_taken);
	document.body.append(sink);
	sink.focus();
	return { sink, editor, find, button, on_taken };
}

afterEach(() => document.body.replaceChildren());

describe('create_key_sink', () => {
	it.each([
		['the next pane', 'editor', true],
		['a field outside the editor', 'find', true],
		['a button', 'button', false]
	] as const)('is hidden once %s takes the keyboard, keeping what was typed for it', (_, to, taken) => {
		const parts = page();
		parts.sink.value = 'ab';
		parts[to].focus();
		// Hidden where it is: taken out, it would have what lies beside it styled again.
		expect([parts.sink.hidden, parts.sink.isConnected]).toEqual([true, true]);
		expect(parts.on_taken).toHaveBeenCalledTimes(taken ? 1 : 0);
		// The pane gets the text from the host; a field outside straight away.
		expect(parts.sink.value).toBe(to === 'find' ? '' : 'ab');
	});

	it('stays, with what was typed, while nothing in the page has the keyboard', () => {
		const { sink, on_taken } = page();
		sink.value = 'ab';
		sink.blur();
		expect(sink.hidden).toBe(false);
		expect(sink.value).toBe('ab');
		expect(on_taken).not.toHaveBeenCalled();
	});
});
