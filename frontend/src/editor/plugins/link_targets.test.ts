// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { classify_link } from './link_targets';

describe('classify_link', () => {
	it.each([
		['https://example.org/a', { kind: 'external', url: 'https://example.org/a' }],
		['http://example.org', { kind: 'external', url: 'http://example.org' }],
		['mailto:ann@example.org', { kind: 'external', url: 'mailto:ann@example.org' }],
		['javascript:alert(1)', { kind: 'none' }],
		[' JavaScript:alert(1)', { kind: 'none' }],
		['java\tscript:alert(1)', { kind: 'none' }],
		['data:text/html,x', { kind: 'none' }],
		['file:///etc/passwd', { kind: 'none' }],
		['vbscript:x', { kind: 'none' }],
		['blob:https://x/1', { kind: 'none' }],
		['irc://foo.bar:2233/baz', { kind: 'none' }],
		['tel:+1-201-555-0123', { kind: 'none' }],
		['Plan', { kind: 'internal', target: 'Plan' }],
		['Plan.md#Goals', { kind: 'internal', target: 'Plan.md' }],
		['notes/Plan.MD?x=1', { kind: 'internal', target: 'notes/Plan.MD' }],
		['My%20Plan.md', { kind: 'internal', target: 'My Plan.md' }],
		['bad%ZZ.md', { kind: 'internal', target: 'bad%ZZ.md' }],
		['diagram.png', { kind: 'none' }],
		['folder/', { kind: 'none' }],
		['  ', { kind: 'none' }],
		['#only-an-anchor', { kind: 'none' }]
	])('%s', (href, expected) => {
		expect(classify_link(href)).toEqual(expected);
	});
});
