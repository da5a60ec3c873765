import { afterEach, describe, expect, it, vi } from 'vitest';
import { clipboard_port } from './clipboard_port';

function stub_clipboard(clipboard: unknown) {
	Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
}

describe('clipboard_port', () => {
	afterEach(() => {
		stub_clipboard(undefined);
	});

	it('writes through the page clipboard', async () => {
		const writeText = vi.fn(async () => {});
		stub_clipboard({ writeText });
		await clipboard_port().write_text('copied');
		expect(writeText).toHaveBeenCalledWith('copied');
	});

	it("rejects with the page clipboard's own error", async () => {
		const refusal = new DOMException('Write permission denied.', 'NotAllowedError');
		stub_clipboard({ writeText: () => Promise.reject(refusal) });
		await expect(clipboard_port().write_text('x')).rejects.toBe(refusal);
	});

	it('rejects, instead of throwing, where the page has no clipboard', async () => {
		stub_clipboard(undefined);
		await expect(clipboard_port().write_text('x')).rejects.toThrow('the clipboard is not available in this page');
	});
});
