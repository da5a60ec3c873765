import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { StopReactor } from '../core/reactor';
import type { SettingsService } from './settings_service';

export interface SettingsChangeReactorInput {
	settings_service: Pick<SettingsService, 'subscribe_changes'>;
	action_registry: ActionRegistry;
}

/** Started first in every window, so that `settings.load` can wait for the subscription. */
export function settings_change_reactor({
	settings_service,
	action_registry
}: SettingsChangeReactorInput): StopReactor {
	return settings_service.subscribe_changes((payload) => {
		void action_registry.execute(ACTION_IDS.settings_apply_external_change, payload);
	});
}
