// The tests' shell takes the dialogs' view as a static import (vite.config.ts): mounting past its
// start, it shows them in the same flush.
import DialogsHost from './dialogs_host.svelte';
import type { DialogsHostView } from './dialogs_host_view';

export function dialogs_host_view(): DialogsHostView {
	return DialogsHost;
}
