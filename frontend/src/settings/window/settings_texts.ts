import type { Theme, ThemeColorField } from '../../theme/theme_model';
import { SETTINGS_TAB_LABELS, type SettingsEntry } from '../settings_catalogue';
import type { SettingsConfirmation, SettingsVault } from './settings_window_store.svelte';

const EVERY_WINDOW = 'Every window changes at once, and this cannot be undone.';

export interface ConfirmationText {
	title: string;
	description: string;
	action: string;
}

const RESET_DESCRIPTIONS = {
	appearance:
		'The theme returns to Paper Clean, the appearance to System, glass blur to its default, and the zoom to 100%. Your custom themes keep their colors.',
	typography: 'Every typography setting returns to its default.',
	syntax:
		'The bullet marker, the code font, and the code block style and radius return to their defaults. Theme code colors stay.',
	hotkeys: 'Every shortcut returns to its default.'
} as const;

/** `vault` is the vault the Files tab edits, when one is chosen. */
export function confirmation_text(confirmation: SettingsConfirmation, vault: SettingsVault | null): ConfirmationText {
	if (confirmation.kind === 'delete_theme') {
		return {
			title: `Delete “${confirmation.theme_name}”?`,
			description:
				'The theme and its colors go away. If it is active, every window switches to the preset it came from. This cannot be undone.',
			action: 'Delete'
		};
	}
	if (confirmation.kind === 'reset_hotkeys') {
		return {
			title: 'Reset all hotkeys?',
			description: `Every shortcut returns to its default. ${EVERY_WINDOW}`,
			action: 'Reset'
		};
	}
	const { tab } = confirmation;
	let description: string;
	if (tab === 'files') {
		description =
			vault === null
				? 'Autosave, startup and window settings return to their defaults.'
				: `Autosave, startup and window settings return to their defaults, and so do the settings of the vault ${vault.name}. Other vaults keep theirs.`;
	} else {
		description = RESET_DESCRIPTIONS[tab];
	}
	return {
		title: `Reset ${SETTINGS_TAB_LABELS[tab]} to defaults?`,
		description: `${description} ${EVERY_WINDOW}`,
		action: 'Reset'
	};
}

export interface DescribeValueInput {
	global: Readonly<Record<string, unknown>>;
	vault: Readonly<Record<string, unknown>>;
	active_variant: Theme['light'];
}

/** The value a search result shows beside a setting. */
export function describe_value(entry: SettingsEntry, { global, vault, active_variant }: DescribeValueInput): string {
	if (entry.scope === 'app' || entry.key === undefined) return '';
	if (entry.scope === 'theme') return active_variant[entry.key as ThemeColorField] ?? 'Inherited';
	const value = (entry.scope === 'global' ? global : vault)[entry.key];
	const control = entry.control;
	switch (control.kind) {
		case 'switch':
			return value === true ? 'On' : 'Off';
		case 'slider':
			return typeof value === 'number' ? control.range.format(value) : '';
		case 'segmented':
		case 'select':
		case 'font':
			return control.options.find((option) => option.value === value)?.label ?? String(value);
		case 'text':
			return String(value);
		default:
			return '';
	}
}
