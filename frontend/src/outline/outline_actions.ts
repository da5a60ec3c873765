import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { EditorService } from '../editor/editor_service';
import type { HeadingTarget } from '../editor/editor_types';

function heading_target(value: unknown): HeadingTarget | null {
	if (typeof value !== 'object' || value === null) return null;
	const { index, level, text } = value as Partial<HeadingTarget>;
	if (typeof index !== 'number' || !Number.isInteger(index) || index < 0) return null;
	if (typeof level !== 'number' || !Number.isInteger(level) || level < 1 || level > 6) return null;
	if (typeof text !== 'string') return null;
	return { index, level, text };
}

export interface OutlineActionsContext {
	registry: ActionRegistry;
	services: { editor: Pick<EditorService, 'reveal_heading'> };
}

export function register_outline_actions({ registry, services }: OutlineActionsContext): void {
	registry.register({
		id: ACTION_IDS.outline_reveal_heading,
		label: 'Reveal Heading',
		execute: (payload) => {
			const target = heading_target(payload);
			if (target !== null) services.editor.reveal_heading(target);
		}
	});
}
