// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { error_text, has_not_found_marker, is_not_found, strip_invoke_prefix } from './errors';
import { INVOKE_FAILURE_PREFIX } from './ipc';

describe('error_text', () => {
	it.each([
		['an Error', new Error('denied'), 'denied'],
		['a text', 'plain text', 'plain text'],
		['the empty text', '', ''],
		['a number', 42, 'Unknown error'],
		['null', null, 'Unknown error'],
		['undefined', undefined, 'Unknown error'],
		['an object with a message', { message: 'looks like an error' }, 'Unknown error']
	])('of %s', (_, value, expected) => {
		expect(error_text(value)).toBe(expected);
	});
});

describe('strip_invoke_prefix', () => {
	it.each([
		['a wrapped failure', new Error(`${INVOKE_FAILURE_PREFIX}read_note: not_found:/x.md`), 'not_found:/x.md'],
		[
			'a message that itself contains ": "',
			new Error(`${INVOKE_FAILURE_PREFIX}write_note: conflict:mtime_mismatch: on disk`),
			'conflict:mtime_mismatch: on disk'
		],
		[
			'the prefix without a command separator',
			new Error(`${INVOKE_FAILURE_PREFIX}no separator`),
			`${INVOKE_FAILURE_PREFIX}no separator`
		],
		['a bare back-end text', 'conflict:mtime_mismatch', 'conflict:mtime_mismatch'],
		['a failure outside the shell', new Error('not wrapped: read_note'), 'not wrapped: read_note'],
		['a value that is no error', 7, 'Unknown error']
	])('of %s', (_, value, expected) => {
		expect(strip_invoke_prefix(value)).toBe(expected);
	});
});

describe('not-found tests', () => {
	const named = Object.assign(new Error('the entry vanished'), { name: 'NotFoundError' });
	it.each([
		['a marker behind the wrapper', new Error(`${INVOKE_FAILURE_PREFIX}open_file: not_found:/x/a.md`), true, true],
		['a bare marker', 'not_found:/x/a.md', true, true],
		['system words in capitals', new Error('Open failed: No Such File or directory'), false, true],
		['a single file that is gone', 'cannot open /x/a.md: No such file or directory (os error 2)', false, true],
		['other system words', 'The system cannot find the path specified.', false, true],
		['an error named NotFoundError', named, false, true],
		['a conflict', new Error(`${INVOKE_FAILURE_PREFIX}write_note: conflict:file_missing`), false, false],
		['a permission failure', 'cannot open /x/a.md: Permission denied', false, false],
		['a value that is no error', { message: 'not found' }, false, false]
	])('of %s', (_, value, marker, missing) => {
		expect(has_not_found_marker(value)).toBe(marker);
		expect(is_not_found(value)).toBe(missing);
	});
});
