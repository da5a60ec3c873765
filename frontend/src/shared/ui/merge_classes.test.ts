// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { merge_classes, type ClassValue } from './merge_classes';

describe('merge_classes', () => {
	const cases: [string, ClassValue[], string][] = [
		['later padding replaces the earlier, the rest keeps its order', ['px-4 py-2', 'px-3'], 'py-2 px-3'],
		[
			'different variant prefixes never conflict',
			['bg-background', 'hover:bg-accent'],
			'bg-background hover:bg-accent'
		],
		['the same property under the same prefix conflicts', ['hover:bg-accent', 'hover:bg-muted'], 'hover:bg-muted'],
		[
			'dark and data-state prefixes are kept apart',
			['dark:bg-input/30', 'data-[state=open]:bg-input/30', 'bg-input'],
			'dark:bg-input/30 data-[state=open]:bg-input/30 bg-input'
		],
		['a caller width replaces the token width', ['w-(--sidebar-width) flex', 'w-full'], 'flex w-full'],
		[
			'token colours conflict with each other, not with text sizes',
			['text-sm text-muted-foreground', 'text-foreground'],
			'text-sm text-foreground'
		],
		[
			'names that are no utilities stay as they are',
			['toast--stacked-actions', 'TabBar__tab--active'],
			'toast--stacked-actions TabBar__tab--active'
		],
		['falsy values add nothing', [false, null, undefined, 0, '', 'a'], 'a'],
		['other numbers add their decimal text', [1, 2.5], '1 2.5'],
		['object keys are taken by their values', [{ 'p-2': true, 'p-4': false, hidden: 1, block: 0 }], 'p-2 hidden'],
		['nested arrays are flattened in order', [['a', ['b', ['c', false]], { d: true }], 'e'], 'a b c d e'],
		['a conflict across array and object is still resolved', [['px-2'], { 'px-6': true }], 'px-6'],
		['nothing at all gives the empty string', [], '']
	];

	it.each(cases)('%s', (_name, values, expected) => {
		expect(merge_classes(...values)).toBe(expected);
	});

	it('lets the destructive look replace the default button colours', () => {
		const merged = merge_classes(
			'bg-primary text-primary-foreground hover:bg-primary/90',
			'bg-destructive text-white hover:bg-destructive/90'
		);
		expect(merged).toBe('bg-destructive text-white hover:bg-destructive/90');
	});
});
