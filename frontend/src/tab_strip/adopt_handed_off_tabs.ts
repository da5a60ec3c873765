import { create_logger } from '$shared/logger';
import type { SessionService } from '../tabs/session_service';
import { bring_active_tab_into_editor, type TabShowInput } from './show_tab';

const log = create_logger('tab_actions');

export interface HandedOffTabsInput extends TabShowInput {
	workspace_service: { take_handed_off_tabs(): Promise<{ entry: unknown; is_active: unknown }[]> };
	session_service: Pick<SessionService, 'adopt_tab' | 'adopt_as_draft'>;
}

const field = (value: unknown, key: string): unknown =>
	typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;

/**
 * Takes the tabs other windows handed to this one. The sending window has already let them go,
 * so a tab that cannot be adopted as it is comes in as a draft holding its text.
 */
export async function adopt_handed_off_tabs(input: HandedOffTabsInput): Promise<void> {
	const { workspace_service, session_service, editor_store } = input;
	const payloads = await workspace_service.take_handed_off_tabs();
	let show = false;
	for (const payload of payloads) {
		const entry = field(payload, 'entry');
		const activate = field(payload, 'is_active') === true;
		let status = (await session_service.adopt_tab(entry, { activate })).status;
		if (status === 'gone') {
			status = session_service.adopt_as_draft(entry, { activate }).status;
			if (status === 'gone')
				log.warn('A handed-off tab could not be adopted', { path: String(field(entry, 'note_path')) });
		}
		if (status === 'adopted' && (activate || editor_store.open_note === null)) show = true;
	}
	if (show) await bring_active_tab_into_editor(input);
}
