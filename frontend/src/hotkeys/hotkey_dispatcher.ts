import type { ActionId } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { build_binding_map, lookup_binding, type BindingMap } from './binding_map';
import type { HotkeyBinding, HotkeysConfig } from './hotkey_types';

export interface HotkeyDispatcherOptions {
	hotkeys_config: () => HotkeysConfig;
	/** A vault or folder root is open in the window. */
	is_enabled: () => boolean;
	/** A modal dialog or the command palette is open. */
	is_blocked: () => boolean;
	is_omnibar_open: () => boolean;
	is_vault_switcher_open: () => boolean;
	has_tabs: () => boolean;
	/** A binding whose action the window did not register leaves its key alone. */
	action_registry: Pick<ActionRegistry, 'execute' | 'has'>;
	on_close_vault_switcher: () => void;
	on_select_pinned_vault: (slot: number) => void;
	on_switch_to_tab: (index: number) => void;
}

interface PhaseTables {
	capture: BindingMap;
	bubble: BindingMap;
	everywhere: ReadonlySet<ActionId>;
}

const PINNED_VAULT_SLOTS = 5;

function phase_tables(bindings: readonly HotkeyBinding[]): PhaseTables {
	return {
		capture: build_binding_map(bindings.filter((b) => b.phase === 'capture')),
		bubble: build_binding_map(bindings.filter((b) => b.phase === 'bubble')),
		everywhere: new Set(bindings.filter((b) => b.everywhere === true).map((b) => b.action_id))
	};
}

function consume(event: KeyboardEvent): void {
	event.preventDefault();
	event.stopPropagation();
}

/**
 * Turns the window's key-down events into action executions. It keeps no state: the tables are
 * rebuilt from the current configuration on every event, so a changed configuration applies to
 * the next key press. Install `handle_keydown_capture` in the capture phase and `handle_keydown`
 * in the bubble phase of the window.
 */
export class HotkeyDispatcher {
	readonly #options: HotkeyDispatcherOptions;

	constructor(options: HotkeyDispatcherOptions) {
		this.#options = options;
	}

	readonly handle_keydown_capture = (event: KeyboardEvent): void => {
		// Synthetic key-downs (autofill, some IME paths) can arrive without a key name.
		if (typeof event.key !== 'string') return;
		const options = this.#options;
		const command_or_control = event.metaKey || event.ctrlKey;

		if (command_or_control && event.key.toLowerCase() === 'w' && options.is_vault_switcher_open()) {
			consume(event);
			options.on_close_vault_switcher();
			return;
		}

		if (command_or_control && !event.altKey && !event.shiftKey && /^[1-9]$/.test(event.key)) {
			this.#switch_by_digit(event, Number(event.key) - 1);
			return;
		}

		const tables = phase_tables(options.hotkeys_config().bindings);
		const id = this.#applicable_id(tables.capture, tables.everywhere, event);
		if (id === undefined) return;
		consume(event);
		// With a dialog open the key is swallowed; the palette still lets capture bindings run.
		if (options.is_blocked() && !options.is_omnibar_open()) return;
		void options.action_registry.execute(id);
	};

	readonly handle_keydown = (event: KeyboardEvent): void => {
		if (typeof event.key !== 'string') return;
		const options = this.#options;
		const tables = phase_tables(options.hotkeys_config().bindings);
		const id = this.#applicable_id(tables.bubble, tables.everywhere, event);
		if (id === undefined) return;
		consume(event);
		if (options.is_blocked()) return;
		void options.action_registry.execute(id);
	};

	/** Command/Control with 1..9 never reaches the binding maps. */
	#switch_by_digit(event: KeyboardEvent, index: number): void {
		const options = this.#options;
		if (!options.is_enabled()) return;
		consume(event);
		if (options.is_blocked()) return;
		if (options.has_tabs()) options.on_switch_to_tab(index);
		else if (index < PINNED_VAULT_SLOTS) options.on_select_pinned_vault(index);
	}

	#applicable_id(map: BindingMap, everywhere: ReadonlySet<ActionId>, event: KeyboardEvent): ActionId | undefined {
		const id = lookup_binding(map, event);
		if (id === undefined || !this.#options.action_registry.has(id)) return undefined;
		if (!this.#options.is_enabled() && !everywhere.has(id)) return undefined;
		return id;
	}
}
