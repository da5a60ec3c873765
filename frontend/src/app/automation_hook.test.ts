import { afterEach, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { expose_actions_to_automation } from './automation_hook';

afterEach(() => {
	delete (navigator as { webdriver?: boolean }).webdriver;
});

it('exposes the registry only under WebDriver, until stopped', async () => {
	const registry = new ActionRegistry();
	const execute = vi.fn();
	registry.register({ id: ACTION_IDS.update_check, label: 'Check for Updates', execute });

	expose_actions_to_automation(registry)();
	expect(window.__fennowick_automation).toBeUndefined();

	// jsdom has no such property; the WebKit of the shell sets it while WebDriver drives the page.
	Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
	const stop = expose_actions_to_automation(registry);
	await window.__fennowick_automation?.execute(ACTION_IDS.update_check, 'x');
	expect(execute).toHaveBeenCalledWith('x');
	stop();
	expect(window.__fennowick_automation).toBeUndefined();
});
