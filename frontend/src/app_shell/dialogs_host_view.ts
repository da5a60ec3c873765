import type DialogsHost from './dialogs_host.svelte';

export type DialogsHostView = typeof DialogsHost;

let loaded: DialogsHostView | null = null;

/**
 * The closed dialogs' view (the palette, the vault, folder, note and help dialogs), whose code
 * loads only when a shell first mounts them: a starting window does so after its first frame,
 * where parsing it held the frame back. Once loaded it is the component itself, mounted at once.
 */
export function dialogs_host_view(): DialogsHostView | Promise<DialogsHostView> {
	return loaded ?? import('./dialogs_host.svelte').then((module) => (loaded = module.default));
}
