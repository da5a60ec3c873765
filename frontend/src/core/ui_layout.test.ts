// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	DEFAULT_UI_LAYOUT,
	clamp_sidebar_width,
	parse_sidebar_view,
	parse_ui_layout_memory,
	remember_ui_layout,
	ui_layout_for_root,
	ui_layout_memory_value,
	type UiLayout
} from './ui_layout';

const layout = (sidebar_width: number, sidebar_view: UiLayout['sidebar_view'] = 'explorer'): UiLayout => ({
	sidebar_open: true,
	sidebar_view,
	sidebar_width
});

describe('sidebar values', () => {
	it.each([
		[' starred ', 'starred'],
		['outline', 'outline'],
		['Outline', null],
		['graph', null],
		[3, null]
	])('parse_sidebar_view(%j) is %j', (value, expected) => {
		expect(parse_sidebar_view(value)).toBe(expected);
	});

	it.each([
		[55, 40],
		[3, 10],
		[22.5, 22.5],
		[Number.NaN, 15],
		[Number.POSITIVE_INFINITY, 15],
		['20', 15],
		[undefined, 15]
	])('clamp_sidebar_width(%j) is %j', (value, expected) => {
		expect(clamp_sidebar_width(value)).toBe(expected);
	});
});

describe('layout memory', () => {
	it('keeps only valid entries, clamping widths', () => {
		const memory = parse_ui_layout_memory({
			good: { sidebar_open: false, sidebar_view: 'outline', sidebar_width: 'wide' },
			text_open: { sidebar_open: 'yes', sidebar_view: 'outline', sidebar_width: 20 },
			bad_view: { sidebar_open: true, sidebar_view: 'graph' },
			wide: { sidebar_open: true, sidebar_view: ' starred', sidebar_width: 90 },
			not_object: 5
		});
		expect(ui_layout_memory_value(memory)).toEqual({
			good: { sidebar_open: false, sidebar_view: 'outline', sidebar_width: 15 },
			wide: { sidebar_open: true, sidebar_view: 'starred', sidebar_width: 40 }
		});
		for (const value of [null, 'x', [1], 3]) expect(parse_ui_layout_memory(value).size).toBe(0);
	});

	it('looks a root up, then the default entry, then the defaults', () => {
		const memory = new Map([
			['a', layout(20)],
			['default', layout(30)]
		]);
		expect(ui_layout_for_root(memory, 'a')).toEqual(layout(20));
		expect(ui_layout_for_root(memory, 'b')).toEqual(layout(30));
		const fallback = ui_layout_for_root(new Map(), 'b');
		expect(fallback).toEqual(DEFAULT_UI_LAYOUT);
		fallback.sidebar_width = 33;
		expect(DEFAULT_UI_LAYOUT.sidebar_width).toBe(15);
	});

	it('moves the saved root last, before the default entry that copies it', () => {
		const memory = new Map([
			['A', layout(11)],
			['B', layout(12)],
			['C', layout(13)],
			['default', layout(13)]
		]);
		const next = remember_ui_layout(memory, 'B', layout(25, 'outline'));
		expect([...next.keys()]).toEqual(['A', 'C', 'B', 'default']);
		expect(next.get('default')).toEqual(layout(25, 'outline'));
		expect(memory.get('B')).toEqual(layout(12));
	});

	it('drops the oldest roots beyond 49 others', () => {
		const memory = new Map(Array.from({ length: 60 }, (_, index) => [`r${index}`, layout(10)] as const));
		const next = remember_ui_layout(memory, 'new', layout(20));
		const keys = [...next.keys()];
		expect(keys).toHaveLength(51);
		expect(keys[0]).toBe('r11');
		expect(keys.slice(-2)).toEqual(['new', 'default']);
	});
});
