import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfmFromMarkdown } from 'mdast-util-gfm';
import { gfm } from 'micromark-extension-gfm';
import { EditMap } from 'micromark-util-edit-map';
import type { Event } from 'micromark-util-types';
import { describe, expect, it } from 'vitest';
import { consume_from_first_change, library_consume } from './tail_edit_map';

const CORPUS = import.meta.glob<string>('../fidelity/corpus/**/*.md', {
	query: '?raw',
	import: 'default',
	eager: true
});

// Lazy lines, lists and quotes closed by the block after them: the parser's edits of its events.
const CLOSED_CONTAINERS = [
	'> quote\nlazy line\n# heading\n',
	'- a\n- b\n  - c\n\n```js\ncode\n```\n\n> q\n> > nested\nlazy\n\n1. one\n2. two\n---\n',
	'* x\n\n  more\n| a | b |\n| - | - |\n| 1 | 2 |\n\n> | t |\n> | - |\nlazy\n',
	Array.from({ length: 300 }, (_, i) => `- item ${i}\n\n> quote ${i}\n\nText [l](u) ${i}\n`).join('\n')
];

function tree_with(consume: unknown, markdown: string): string {
	const own = EditMap.prototype.consume;
	EditMap.prototype.consume = consume as EditMap['consume'];
	try {
		return JSON.stringify(fromMarkdown(markdown, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] }));
	} finally {
		EditMap.prototype.consume = own;
	}
}

function events(count: number): Event[] {
	return Array.from({ length: count }, (_, i) => ['enter', { type: `t${i}` }, {}] as unknown as Event);
}

describe('edit map applied from the first change', () => {
	it.each([...Object.entries(CORPUS), ...CLOSED_CONTAINERS.map((text, i) => [`closed containers ${i}`, text])])(
		'reads %s into the same tree as the library',
		(_name, markdown) => {
			expect(tree_with(consume_from_first_change, markdown)).toBe(tree_with(library_consume, markdown));
		}
	);

	it.each([
		['one insert', [[5, 0, 2]]],
		[
			'insert at the start and the end',
			[
				[0, 0, 1],
				[10, 0, 2]
			]
		],
		[
			'removals and inserts out of order',
			[
				[7, 2, 1],
				[2, 3, 0],
				[9, 1, 3]
			]
		],
		['an edit past the end', [[12, 0, 1]]],
		[
			'overlapping removals',
			[
				[2, 5, 1],
				[4, 1, 2]
			]
		]
	] as [string, [number, number, number][]][])('applies %s as the library does', (_name, changes) => {
		const apply = (consume: unknown) => {
			const list = events(10);
			const added = events(20);
			const map = new EditMap();
			let next = 0;
			for (const [at, remove, add] of changes) {
				map.add(at, remove, added.slice(next, next + add));
				next += add;
			}
			(consume as (this: EditMap, list: Event[]) => void).call(map, list);
			return list.map((event) => event?.[1].type ?? null);
		};
		expect(apply(consume_from_first_change)).toEqual(apply(library_consume));
	});
});
