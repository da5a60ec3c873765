// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { button_variants, type ButtonSize, type ButtonVariant } from './button_variants';

const classes = (value: string) => value.split(/\s+/);

describe('button_variants', () => {
	it('defaults to the primary look at the default size', () => {
		expect(button_variants()).toBe(button_variants({ variant: 'default', size: 'default' }));
		expect(classes(button_variants())).toEqual(
			expect.arrayContaining(['bg-primary', 'text-primary-foreground', 'h-9', 'px-4', 'py-2'])
		);
	});

	it('always carries the shared base look', () => {
		for (const variant of ['default', 'ghost', 'link'] as const) {
			expect(classes(button_variants({ variant }))).toEqual(
				expect.arrayContaining([
					'inline-flex',
					'rounded-md',
					'text-sm',
					'font-medium',
					'focus-visible:ring-[3px]',
					'disabled:opacity-50',
					'aria-disabled:pointer-events-none',
					'aria-invalid:border-destructive'
				])
			);
		}
	});

	const variants: [ButtonVariant, string[], string[]][] = [
		['default', ['bg-primary', 'hover:bg-primary/90', 'shadow-xs'], []],
		[
			'destructive',
			['bg-destructive', 'text-white', 'dark:bg-destructive/60', 'focus-visible:ring-destructive/20'],
			['bg-primary', 'focus-visible:ring-ring/50']
		],
		[
			'outline',
			['border', 'bg-background', 'hover:bg-accent', 'dark:bg-input/30', 'dark:border-input'],
			['bg-primary']
		],
		['secondary', ['bg-secondary', 'text-secondary-foreground', 'hover:bg-secondary/80'], ['bg-primary']],
		['ghost', ['hover:bg-accent', 'dark:hover:bg-accent/50'], ['bg-primary', 'shadow-xs']],
		['link', ['text-primary', 'underline-offset-4', 'hover:underline'], ['bg-primary', 'shadow-xs']]
	];

	it.each(variants)('variant %s', (variant, present, absent) => {
		const list = classes(button_variants({ variant }));
		expect(list).toEqual(expect.arrayContaining(present));
		for (const name of absent) expect(list).not.toContain(name);
	});

	const sizes: [ButtonSize, string[], string[]][] = [
		['default', ['h-9', 'px-4', 'py-2', 'has-[>svg]:px-3'], []],
		['sm', ['h-8', 'px-3', 'gap-1.5', 'has-[>svg]:px-2.5'], ['h-9', 'gap-2']],
		['lg', ['h-10', 'px-6', 'has-[>svg]:px-4'], ['h-9']],
		['icon', ['size-9'], ['h-9', 'px-4']],
		['icon-sm', ['size-8'], ['h-9']],
		['icon-lg', ['size-10'], ['h-9']]
	];

	it.each(sizes)('size %s', (size, present, absent) => {
		const list = classes(button_variants({ size }));
		expect(list).toEqual(expect.arrayContaining(present));
		for (const name of absent) expect(list).not.toContain(name);
	});

	it('takes a caller class over its own when passed one', () => {
		expect(classes(button_variants({ size: 'sm', class: 'h-12' }))).not.toContain('h-8');
	});
});
