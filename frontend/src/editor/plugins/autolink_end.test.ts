import { describe, expect, it } from 'vitest';
import { caret_at, position_of_text, type_keys, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

describe('typing right after a link', () => {
	it.each([
		['a bare address', 'See https://example.org/a\n', 'https://example.org/a', 'See https://example.org/aZ\n'],
		[
			'a bare address ending a list item',
			'- https://example.org/a.html\n',
			'https://example.org/a.html',
			'- https://example.org/a.htmlZ\n'
		],
		['a "www." address', 'See www.example.org\n', 'www.example.org', 'See www.example.orgZ\n'],
		['an e-mail address', 'Mail a@example.org\n', 'a@example.org', 'Mail a@example.orgZ\n'],
		[
			'an address in angle brackets',
			'See <https://example.org>\n',
			'https://example.org',
			'See <https://example.org>Z\n'
		],
		// A link with text of its own takes what is typed at its end, as before.
		[
			'a link with text of its own',
			'See [the site](https://example.org)\n',
			'the site',
			'See [the siteZ](https://example.org)\n'
		]
	])('after %s', async (_, source, link_text, expected) => {
		const { session, view } = await start(source);
		caret_at(view, position_of_text(view, link_text) + link_text.length);
		type_keys(view, 'Z');
		expect(session.get_markdown()).toBe(expected);
	});

	// The block is written again, and its bare addresses stay as they were written.
	it.each([
		[
			'with underscores and stars',
			'Go to https://example.org/a_b*c*_d now\n',
			'now',
			'Go to https://example.org/a_b*c*_d nowZ\n'
		],
		['in bold', 'See **https://example.org/a** now\n', 'now', 'See **https://example.org/a** nowZ\n'],
		[
			'beside a link with text',
			'See www.example.org then [the site](https://example.org)\n',
			'then',
			'See www.example.org thenZ [the site](https://example.org)\n'
		]
	])('keeps a bare address %s when its block changes elsewhere', async (_, source, after, expected) => {
		const { session, view } = await start(source);
		caret_at(view, position_of_text(view, after) + after.length);
		type_keys(view, 'Z');
		expect(session.get_markdown()).toBe(expected);
	});

	it('writes a bare address as a link once what is typed into it would read as HTML', async () => {
		const { session, view } = await start('See https://example.org/a\n');
		caret_at(view, position_of_text(view, 'org/a') + 5);
		type_keys(view, '<b>');
		expect(session.get_markdown()).not.toContain('/a<b>');
		expect(session.get_markdown()).toContain('](https://example.org/a)');
	});
});
