import type { ActionId } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';

/**
 * How the views start actions: without waiting, since every action reports its own failures.
 * The callbacks are undefined for an action the window did not register, and the control that
 * would run it is then disabled or hidden.
 */
export function view_actions(registry: Pick<ActionRegistry, 'execute' | 'has' | 'is_available'>) {
	const run = (id: ActionId, ...args: unknown[]): void => void registry.execute(id, ...args);
	return {
		run,
		has: (id: ActionId): boolean => registry.has(id),
		/** Read in a derivation, it follows what the action's availability reads. */
		available: (id: ActionId): boolean => registry.is_available(id),
		/** Runs the action without arguments, whatever the control passes. */
		callback(id: ActionId): (() => void) | undefined {
			return registry.has(id) ? () => run(id) : undefined;
		},
		/** Runs the action with the control's arguments, turned into the action's by `to_args`. */
		callback_with<Given extends unknown[]>(
			id: ActionId,
			to_args: (...given: Given) => unknown[] = (...given) => given
		): ((...given: Given) => void) | undefined {
			return registry.has(id) ? (...given) => run(id, ...to_args(...given)) : undefined;
		}
	};
}
