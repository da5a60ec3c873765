import { afterEach, describe, expect, it } from 'vitest';
import { launcher_key_action } from './launcher_keys';

function key(key: string, init: KeyboardEventInit = {}, target: Element = document.body): KeyboardEvent {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
	Object.defineProperty(event, 'target', { value: target });
	return event;
}

function element(html: string): Element {
	document.body.innerHTML = html;
	return document.body.querySelector('[data-target]')!;
}

describe('launcher keys', () => {
	afterEach(() => {
		document.body.innerHTML = '';
	});

	it.each([
		['n', {}, 'new_file'],
		['N', { shiftKey: true }, 'new_file'],
		['o', {}, 'open_file'],
		['p', {}, null],
		['n', { metaKey: true }, null],
		['n', { ctrlKey: true }, null],
		['o', { altKey: true }, null],
		['n', { repeat: true }, null]
	] as const)('%s %o gives %s', (name, init, expected) => {
		expect(launcher_key_action(key(name, init))).toBe(expected);
	});

	it.each([
		'<input data-target />',
		'<textarea data-target></textarea>',
		'<select data-target></select>',
		'<div contenteditable="true"><p data-target>x</p></div>'
	])('ignores keys typed into %s', (html) => {
		expect(launcher_key_action(key('n', {}, element(html)))).toBeNull();
	});

	it('takes keys inside a non-editable region', () => {
		expect(launcher_key_action(key('o', {}, element('<div contenteditable="false"><p data-target>x</p></div>')))).toBe(
			'open_file'
		);
	});
});
