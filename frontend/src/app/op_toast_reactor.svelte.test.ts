import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import { CLIPBOARD_WRITE_KEY, op_toast_reactor } from './op_toast_reactor.svelte';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

describe('op_toast_reactor', () => {
	let op_store: OpStore;
	let stop = () => {};
	beforeEach(() => {
		op_store = new OpStore();
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => {
		stop();
		vi.clearAllMocks();
		vi.restoreAllMocks();
	});

	const copy = (outcome: 'success' | 'error', error?: string) => {
		op_store.start(CLIPBOARD_WRITE_KEY, 1);
		flushSync();
		if (outcome === 'success') op_store.succeed(CLIPBOARD_WRITE_KEY);
		else op_store.fail(CLIPBOARD_WRITE_KEY, error as string);
		flushSync();
	};

	it('says nothing about the status it found at start', () => {
		op_store.succeed(CLIPBOARD_WRITE_KEY);
		stop = op_toast_reactor({ op_store });
		flushSync();
		expect(toasts.success).not.toHaveBeenCalled();
	});

	it('toasts each finished copy once', () => {
		stop = op_toast_reactor({ op_store });
		copy('success');
		copy('success');
		expect(toasts.success).toHaveBeenCalledTimes(2);
		expect(toasts.success).toHaveBeenCalledWith('Copied to clipboard');

		// A second success without a status in between is no new copy.
		op_store.succeed(CLIPBOARD_WRITE_KEY);
		flushSync();
		expect(toasts.success).toHaveBeenCalledTimes(2);
	});

	it('logs and toasts a failed copy', async () => {
		stop = op_toast_reactor({ op_store });
		copy('error', 'denied');
		expect(toasts.error).toHaveBeenCalledExactlyOnceWith('Failed to copy to clipboard');
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(console.error).toHaveBeenCalledWith('[op_toast_reactor] Clipboard write failed denied');
	});

	it('stops reacting once stopped', () => {
		stop = op_toast_reactor({ op_store });
		stop();
		copy('success');
		expect(toasts.success).not.toHaveBeenCalled();
	});
});
