import { describe, expect, it } from 'vitest';
import { caret_at, position_of_text, type_keys, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

describe('typing right after a link', () => {
	it.each([
		['after a bare address', 'See https://example.org/a\n', 'https://example.org/a', 'See https://example.org/aZ\n'],
		[
			'after a bare address ending a list item',
			'- https://example.org/a.html\n',
			'https://example.org/a.html',
			'- https://example.org/a.htmlZ\n'
		],
		['after a "www." address', 'See www.example.org\n', 'www.example.org', 'See www.example.orgZ\n'],
		['after an e-mail address', 'Mail a@example.org\n', 'a@example.org', 'Mail a@example.orgZ\n'],
		[
			'after an address in angle brackets',
			'See <https://example.org>\n',
			'https://example.org',
			'See <https://example.org>Z\n'
		],
		// A link with text of its own takes what is typed at its end, as before.
		[
			'after a link with text of its own',
			'See [the site](https://example.org)\n',
			'the site',
			'See [the siteZ](https://example.org)\n'
		],
		// Typed elsewhere: the block is written again, and its bare addresses stay as they were written.
		[
			'elsewhere in the block of a bare address with underscores and stars',
			'Go to https://example.org/a_b*c*_d now\n',
			'now',
			'Go to https://example.org/a_b*c*_d nowZ\n'
		],
		[
			'elsewhere in the block of a bare address in bold',
			'See **https://example.org/a** now\n',
			'now',
			'See **https://example.org/a** nowZ\n'
		],
		[
			'elsewhere in the block of a bare address beside a link with text',
			'See www.example.org then [the site](https://example.org)\n',
			'then',
			'See www.example.org thenZ [the site](https://example.org)\n'
		]
	])('typed %s', async (_, source, before, expected) => {
		const { session, view } = await start(source);
		caret_at(view, position_of_text(view, before) + before.length);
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
