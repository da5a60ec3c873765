import type { ActionRegistry } from '../core/action_registry';

export interface AutomationHook {
	execute(id: string, ...args: unknown[]): Promise<void>;
}

declare global {
	interface Window {
		__fennowick_automation?: AutomationHook;
	}
}

/**
 * While a WebDriver session drives the page, the end-to-end tests execute actions by id the way
 * the command palette or a menu would. A page nobody automates gets nothing.
 */
export function expose_actions_to_automation(registry: ActionRegistry): () => void {
	if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) {
		return () => {};
	}
	const hook: AutomationHook = { execute: (id, ...args) => registry.execute(id, ...args) };
	window.__fennowick_automation = hook;
	return () => {
		if (window.__fennowick_automation === hook) delete window.__fennowick_automation;
	};
}
