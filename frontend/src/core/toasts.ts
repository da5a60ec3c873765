import { ACTION_IDS } from './action_ids';
import { reveal_label } from '$shared/platform';

interface ActionExecutor {
	execute(id: string, ...args: unknown[]): Promise<void>;
}

export const REVEAL_TOAST_DURATION_MS = 8_000;

export function reveal_toast_options(registry: ActionExecutor, path: string) {
	return {
		duration: REVEAL_TOAST_DURATION_MS,
		action: {
			label: reveal_label,
			onClick: () => {
				void registry.execute(ACTION_IDS.shell_reveal_path, path);
			}
		}
	};
}
