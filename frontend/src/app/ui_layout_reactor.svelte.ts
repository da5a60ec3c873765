import type { StopReactor } from '../core/reactor';
import { create_layout_memory } from './layout_memory';
import type { UiLayout } from '../core/ui_layout';
import type { UiStore } from '../core/ui_store.svelte';

export interface UiLayoutReactorInput {
	ui_store: UiStore;
	vault_store: { readonly vault: { readonly id: string } | null };
	settings_service: { save_ui_layout(root_id: string | null, layout: UiLayout): Promise<void> };
}

/** Remembers the sidebar layout per open root; a pending save is written at once on stop. */
export function ui_layout_reactor({ ui_store, vault_store, settings_service }: UiLayoutReactorInput): StopReactor {
	const memory = create_layout_memory((root_id, layout) => settings_service.save_ui_layout(root_id, layout));
	const stop_effect = $effect.root(() => {
		$effect(() => {
			memory.observe(vault_store.vault?.id ?? null, ui_store.ui_layout);
		});
	});
	return () => {
		stop_effect();
		memory.stop();
	};
}
