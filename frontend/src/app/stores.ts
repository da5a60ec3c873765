import type { Stores } from './app_types';
import { OpStore } from './op_store.svelte';
import { UiStore } from './ui_store.svelte';

export function create_stores(): Stores {
	return {
		ui: new UiStore(),
		op: new OpStore()
	};
}
