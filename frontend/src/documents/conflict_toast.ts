import { toast } from 'svelte-sonner';

export const CONFLICT_TOAST_TITLE = 'Document has been modified externally';
export const RELOAD_LABEL = 'Reload from disk';
export const KEEP_LABEL = 'Keep my changes';

export interface ConflictHandlers {
	reload(): void;
	keep(): void;
}

/** At most one conflict toast, for one path; it stays until the user chooses or it is dismissed. */
export class ConflictToast {
	#shown: { note_path: string; toast_id: string | number } | null = null;

	get shown_path(): string | null {
		return this.#shown?.note_path ?? null;
	}

	show(note_path: string, handlers: ConflictHandlers): void {
		if (this.#shown?.note_path === note_path) return;
		this.dismiss_all();
		const choose = (handler: () => void) => () => {
			this.#shown = null;
			handler();
		};
		const toast_id = toast.warning(CONFLICT_TOAST_TITLE, {
			class: 'toast--stacked-actions',
			duration: Number.POSITIVE_INFINITY,
			action: { label: RELOAD_LABEL, onClick: choose(handlers.reload) },
			cancel: { label: KEEP_LABEL, onClick: choose(handlers.keep) }
		});
		this.#shown = { note_path, toast_id };
	}

	dismiss(note_path?: string): void {
		if (this.#shown === null) return;
		if (note_path !== undefined && note_path !== this.#shown.note_path) return;
		toast.dismiss(this.#shown.toast_id);
		this.#shown = null;
	}

	dismiss_all(): void {
		this.dismiss();
	}
}
