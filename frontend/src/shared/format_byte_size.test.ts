// @vitest-environment node
import { expect, it } from 'vitest';
import { format_byte_size } from './format_byte_size';

it.each([
	[0, '0 B'],
	[1, '1 B'],
	[1023, '1023 B'],
	[1024, '1.0 KB'],
	[1536, '1.5 KB'],
	[1024 * 1024 - 1, '1024.0 KB'],
	[1024 * 1024, '1.0 MB'],
	[3 * 1024 * 1024, '3.0 MB'],
	[12 * 1024 * 1024, '12.0 MB'],
	[50 * 1024 * 1024, '50.0 MB'],
	[1024 ** 3, '1.0 GB'],
	[2048 * 1024 ** 3, '2048.0 GB']
])('%d bytes read %s', (bytes, text) => {
	expect(format_byte_size(bytes)).toBe(text);
});
