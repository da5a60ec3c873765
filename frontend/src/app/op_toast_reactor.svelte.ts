import { untrack } from 'svelte';
import { toast } from 'svelte-sonner';
import { create_logger } from '$shared/logger';
import type { StopReactor } from '../core/reactor';
import type { OpStatusKind, OpStore } from '../core/op_store.svelte';

const log = create_logger('op_toast_reactor');

export const CLIPBOARD_WRITE_KEY = 'clipboard.write';

/** One toast per finished copy: only a change of the operation's status counts. */
export function op_toast_reactor({ op_store }: { op_store: OpStore }): StopReactor {
	let last: OpStatusKind = untrack(() => op_store.get(CLIPBOARD_WRITE_KEY).status);
	return $effect.root(() => {
		$effect(() => {
			const entry = op_store.get(CLIPBOARD_WRITE_KEY);
			if (entry.status === last) return;
			last = entry.status;
			if (entry.status === 'success') {
				toast.success('Copied to clipboard');
			} else if (entry.status === 'error') {
				log.error('Clipboard write failed', { error: entry.error || 'unknown error' });
				toast.error('Failed to copy to clipboard');
			}
		});
	});
}
