import type { UiLayout } from '../core/ui_layout';

export const LAYOUT_SAVE_DELAY_MS = 1_000;

export interface LayoutValue {
	root_id: string | null;
	layout: UiLayout;
}

export type SaveUiLayout = (root_id: string | null, layout: UiLayout) => Promise<void>;

/**
 * Saves the sidebar layout of the open root once it has been quiet for a second. The first layout
 * seen for a root only seeds the comparison: it is what the root was opened with, not a change.
 */
export function create_layout_memory(save: SaveUiLayout, delay_ms = LAYOUT_SAVE_DELAY_MS) {
	let active_root: string | null | undefined = undefined;
	let saved_signature = '';
	let pending: LayoutValue | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;

	const cancel_timer = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const flush = () => {
		const value = pending;
		pending = null;
		if (value === null) return;
		const signature = JSON.stringify(value);
		void save(value.root_id, value.layout).then(() => {
			// A save that finishes after another root opened must not replace that root's seed.
			if (value.root_id === active_root) saved_signature = signature;
		});
	};

	return {
		observe(root_id: string | null, layout: UiLayout): void {
			const value: LayoutValue = { root_id, layout: { ...layout } };
			const signature = JSON.stringify(value);
			if (root_id !== active_root) {
				cancel_timer();
				pending = null;
				active_root = root_id;
				saved_signature = signature;
				return;
			}
			if (signature === saved_signature) return;
			pending = value;
			cancel_timer();
			timer = setTimeout(() => {
				timer = null;
				flush();
			}, delay_ms);
		},
		stop(): void {
			cancel_timer();
			flush();
		}
	};
}
