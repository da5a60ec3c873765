import { afterEach, describe, expect, it } from 'vitest';
import { TextSelection } from '@milkdown/prose/state';
import {
	caret_at,
	position_of_text,
	press,
	type_text,
	use_sessions,
	type SessionRecord
} from '../../testing/editor_session_fixture';
import { boundary_marks } from './mark_boundary_escape';

const start = use_sessions();

const types = (record: SessionRecord) => record.view.state.doc.content.content.map((node) => node.type.name);

describe('task-item split', () => {
	it('starts the item after a checked one unchecked; other Enters are left alone', async () => {
		const record = await start('- [x] done\n');
		const { view } = record;
		caret_at(view, position_of_text(view, 'done') + 4);
		expect(press(view, 'Enter')).toBe(true);
		type_text(view, 'next');
		expect(record.session.get_markdown()).toBe('- [x] done\n- [ ] next\n');
		// A plain list item goes through the list's own split.
		const plain = await start('- one\n');
		caret_at(plain.view, position_of_text(plain.view, 'one') + 3);
		press(plain.view, 'Enter');
		type_text(plain.view, 'two');
		expect(plain.session.get_markdown()).toBe('- one\n- two\n');
	});
});

describe('task boxes', () => {
	it('toggle with a press on the box', async () => {
		const record = await start('- [ ] task\n');
		const label = record.root.querySelector<HTMLElement>('.label');
		expect(label?.className).toBe('milkdown-icon label unchecked');
		label?.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, cancelable: true }));
		expect(record.session.get_markdown()).toBe('- [x] task\n');
		expect(record.root.querySelector('.label')?.classList.contains('checked')).toBe(true);
	});
});

describe('code-block bounds', () => {
	it('selects the code, then the whole document; an empty block keeps the key', async () => {
		const record = await start('before\n\n```\nline one\nline two\n```\n');
		const { view } = record;
		caret_at(view, position_of_text(view, 'one'));
		expect(press(view, 'a', { ctrlKey: true })).toBe(true);
		expect(view.state.doc.textBetween(view.state.selection.from, view.state.selection.to)).toBe('line one\nline two');
		press(view, 'a', { ctrlKey: true });
		expect(view.state.selection.from).toBe(0);
		expect(view.state.selection.to).toBe(view.state.doc.content.size);

		const empty = await start('```\n```\n');
		caret_at(empty.view, 1);
		expect(press(empty.view, 'a', { ctrlKey: true })).toBe(true);
		expect(empty.view.state.selection.empty).toBe(true);
	});

	it('moves the caret to the code start and end, and selects to them', async () => {
		const record = await start('```\nab\ncd\n```\n');
		const { view } = record;
		caret_at(view, 3);
		press(view, 'End', { ctrlKey: true });
		expect(view.state.selection.head).toBe(6);
		press(view, 'Home', { ctrlKey: true, shiftKey: true });
		expect([view.state.selection.anchor, view.state.selection.head]).toEqual([6, 1]);
	});
});

describe('block escapes', () => {
	it('puts a paragraph above and below a document that is only a code block', async () => {
		const record = await start('```\ncode\n```\n');
		const { view } = record;
		caret_at(view, 2);
		expect(press(view, 'ArrowUp')).toBe(true);
		expect(types(record)).toEqual(['paragraph', 'code_block']);
		expect(view.state.selection.head).toBe(1);
		caret_at(view, position_of_text(view, 'code') + 4);
		expect(press(view, 'ArrowDown')).toBe(true);
		expect(types(record)).toEqual(['paragraph', 'code_block', 'paragraph']);
	});

	it('leaves the keys alone where the caret can move on its own', async () => {
		const record = await start('text\n\n```\ncode\n```\n\nafter\n');
		caret_at(record.view, position_of_text(record.view, 'code'));
		expect(press(record.view, 'ArrowUp')).toBe(false);
		expect(types(record)).toEqual(['paragraph', 'code_block', 'paragraph']);
	});
});

describe('mark-boundary escape', () => {
	it('lets Escape after inline code type plain text, and a caret move disarm it', async () => {
		const record = await start('say `code`\n');
		const { view } = record;
		caret_at(view, view.state.doc.content.size - 1);
		expect(boundary_marks(view.state)).toEqual([]);
		expect(press(view, 'Escape')).toBe(true);
		type_text(view, 'x');
		expect(record.session.get_markdown()).toBe('say `code`x\n');
	});

	it('finds no boundary inside plain text', async () => {
		const record = await start('plain words\n');
		caret_at(record.view, 4);
		expect(boundary_marks(record.view.state)).toBeNull();
		expect(press(record.view, 'Escape')).toBe(false);
	});

	it('disarms when the selection grows', async () => {
		const record = await start('say `code`\n');
		const { view } = record;
		caret_at(view, view.state.doc.content.size - 1);
		press(view, 'Escape');
		view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, 4)));
		expect(view.state.storedMarks).toBeNull();
	});
});
