import { afterEach, describe, expect, it } from 'vitest';
import { press, type_text, use_sessions, close_all } from '../../testing/editor_session_fixture';
import { filter_slash_items } from './slash_items';

const open_focused = use_sessions();
const start = async (markdown: string) => {
	const record = await open_focused(markdown);
	record.view.focus();
	return record;
};
afterEach(() => {
	document.querySelectorAll('.SlashMenu').forEach((menu) => menu.remove());
});

const menu = () => document.querySelector<HTMLElement>('.SlashMenu');
const labels = () => [...document.querySelectorAll('.SlashMenu__label')].map((label) => label.textContent);

describe('slash items', () => {
	it('"/h" lists the headings, then Table, Task List and Divider', () => {
		expect(filter_slash_items('h').map((item) => item.label)).toEqual([
			'Heading 1',
			'Heading 2',
			'Heading 3',
			'Heading 4',
			'Heading 5',
			'Heading 6',
			'Table',
			'Task List',
			'Divider'
		]);
		expect(filter_slash_items('')).toHaveLength(13);
		expect(filter_slash_items('zzz')).toEqual([]);
	});
});

describe('slash menu', () => {
	it('opens for "/" at the start of a paragraph and turns it into a heading', async () => {
		const record = await start('\n');
		const { view } = record;
		type_text(view, '/h2', 1);
		expect(labels()).toEqual(['Heading 2']);
		expect(press(view, 'Enter')).toBe(true);
		type_text(view, 'Title');
		expect(record.session.get_markdown()).toBe('## Title\n');
		expect(menu()?.dataset.show).toBe('false');
	});

	it('offers Code Block alone for two blanks, a slash and "co"', async () => {
		const record = await start('\n');
		type_text(record.view, '  /co', 1);
		expect(labels()).toEqual(['Code Block']);
		press(record.view, 'Enter');
		expect(record.view.state.doc.firstChild?.type.name).toBe('code_block');
		expect(record.view.state.doc.firstChild?.attrs.language).toBe('');
	});

	it('opens no menu in a list item; hides for no match; Escape leaves the text', async () => {
		const list = await start('- item\n');
		type_text(list.view, ' /', list.view.state.doc.content.size - 3);
		expect(menu()?.dataset.show).toBe('false');
		list.session.destroy();

		const record = await start('\n');
		type_text(record.view, '/zzz', 1);
		expect(menu()?.dataset.show).toBe('false');
		record.view.dispatch(record.view.state.tr.delete(2, 5));
		expect(menu()?.dataset.show).toBe('true');
		expect(press(record.view, 'Escape')).toBe(true);
		expect(menu()?.dataset.show).toBe('false');
		expect(record.view.state.doc.textContent).toBe('/');
	});

	it('builds a table, a task list and a divider', async () => {
		const record = await start('\n');
		type_text(record.view, '/table', 1);
		press(record.view, 'Enter');
		expect(record.view.state.doc.content.content.map((node) => node.type.name)).toEqual(['table', 'paragraph']);
		type_text(record.view, 'A');
		expect(record.session.get_markdown()).toContain('| ACol 1 | Col 2 |');

		const tasks = await start('\n');
		type_text(tasks.view, '/todo', 1);
		press(tasks.view, 'Enter');
		type_text(tasks.view, 'buy milk');
		expect(tasks.session.get_markdown()).toBe('- [ ] buy milk\n');

		const rule = await start('\n');
		type_text(rule.view, '/divider', 1);
		press(rule.view, 'ArrowDown');
		press(rule.view, 'Enter');
		expect(rule.view.state.doc.content.content.map((node) => node.type.name)).toEqual(['hr', 'paragraph']);
	});
});
