import type { ActionId } from './action_ids';

export interface Action {
	id: ActionId;
	label: string;
	/** Shown beside the action; keys are dispatched from the hotkey bindings, not from here. */
	shortcut?: string;
	/** Whether the action is available now; an unavailable action is skipped silently. */
	when?: () => boolean;
	/** Receives whatever the caller passed and checks it itself. */
	execute: (...args: unknown[]) => unknown;
}

export class ActionRegistry {
	readonly #actions = new Map<string, Action>();

	/** A second registration of an id replaces the action and keeps the id's place. */
	register(action: Action): void {
		this.#actions.set(action.id, action);
	}

	async execute(id: string, ...args: unknown[]): Promise<void> {
		const action = this.#actions.get(id);
		if (action === undefined) throw new Error(`Unknown action: ${id}`);
		if (action.when !== undefined && !action.when()) return;
		await action.execute(...args);
	}

	/** Whether the window registered the id; registration ends before any view mounts. */
	has(id: string): boolean {
		return this.#actions.has(id);
	}

	/** Registered, and available now where the action says when it is. */
	is_available(id: string): boolean {
		const action = this.#actions.get(id);
		return action !== undefined && (action.when === undefined || action.when());
	}

	get_all(): Action[] {
		return [...this.#actions.values()];
	}

	get_available(): Action[] {
		return this.get_all().filter((action) => action.when === undefined || action.when());
	}
}
