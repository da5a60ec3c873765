import { describe, expect, it } from 'vitest';
import { content_subjects, narrow_pseudo_element_resets } from '../../vite/pseudo_element_resets';

/** The first sheet narrowed by the subjects of them all, as the build does it. */
function narrowed(...sheets: string[]): string {
	return narrow_pseudo_element_resets(sheets[0], content_subjects(sheets));
}

const RESET = '*,:before,:after,::backdrop{margin:0}';

describe('the resets of every element’s ::before and ::after', () => {
	it.each([
		['no rule gives content: only a <q>’s quotes', [RESET], '*,:where(q):before,:where(q):after,::backdrop{margin:0}'],
		[
			'the elements given content, each pseudo-element its own',
			[RESET, '.a:before{content:"x"}', '.b:hover::after{content:""}', '.c::after{color:red}'],
			'*,:where(q,.a):before,:where(q,.b:hover):after,::backdrop{margin:0}'
		],
		[
			'a pseudo-class after the pseudo-element, an important or variable content, a child',
			[RESET, '.a::after:hover{content:""}', '.b::before{content:"" !important}', '.c>::before{content:var(--mark)}'],
			'*,:where(q,.b,.c>*):before,:where(q,.a):after,::backdrop{margin:0}'
		],
		[
			'content given in any condition or layer, or in another sheet',
			[RESET, '@media print{.a:before{content:""}}', '@layer x{@supports (color:red){.b:after{content:""}}}'],
			'*,:where(q,.a):before,:where(q,.b):after,::backdrop{margin:0}'
		],
		[
			'content given to every element: that reset stays',
			[RESET, '::before{content:""}', '.a::after{content:""}'],
			'*,:before,:where(q,.a):after,::backdrop{margin:0}'
		],
		['a reset written with a universal selector', ['*::before{margin:0}'], ':where(q):before{margin:0}']
	])('narrow to %s', (_, sheets, expected) => {
		expect(narrowed(...sheets)).toBe(expected);
	});

	it.each([
		['a rule of one class’s pseudo-element', '.x::before{margin:0}'],
		['every element alone', '*{margin:0}'],
		['strings, comments and escapes that look like resets', '/*! *,::before{ */.a\\,::before{content:"{*::before,}"}'],
		['a reset inside a pseudo-class', ':is(::before){margin:0}'],
		['an at-rule prelude', '@supports selector(::before){.a{color:red}}']
	])('leave %s byte for byte', (_, css) => {
		expect(narrowed(css)).toBe(css);
	});

	it('keep the rest of a sheet byte for byte, prefixed and repeated declarations included', () => {
		const rest =
			'.a{-webkit-backdrop-filter:blur(2px);backdrop-filter:blur(2px)}.b ::selection,.b::selection{color:red}';
		expect(narrowed(`${RESET}${rest}`)).toBe(`*,:where(q):before,:where(q):after,::backdrop{margin:0}${rest}`);
	});
});
