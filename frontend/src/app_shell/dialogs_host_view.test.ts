import { describe, expect, it } from 'vitest';
// Through its folder: the tests' alias takes "./dialogs_host_view" to the static view.
import { dialogs_host_view } from '../app_shell/dialogs_host_view';
import DialogsHost from './dialogs_host.svelte';

describe('dialogs host view', () => {
	it('loads the dialogs on the first ask and is the component itself after it', async () => {
		const first = dialogs_host_view();
		// Not yet loaded: a promise of it (of the module runner's realm).
		expect(first).not.toBe(DialogsHost);
		expect(typeof (first as Promise<unknown>).then).toBe('function');
		expect(await first).toBe(DialogsHost);
		// A shell mounted later shows them in the same flush.
		expect(dialogs_host_view()).toBe(DialogsHost);
	});
});
