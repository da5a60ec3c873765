// What more than one page asks for as its script starts.
import { GLOBAL_SETTING_DEFAULTS } from './settings/settings_schema';
import { invoke_command } from './shared/ipc';
import { start_font_families } from './theme/font_families';
import { stack_families } from './theme/typography';

/** Loads the grammars of the code blocks a note's text names; their code loads apart from the page's. */
export function load_note_grammars(markdown: string): Promise<void> {
	return import('./editor/code_block/grammars').then((grammars) =>
		grammars.load_grammars(grammars.languages_named_in(markdown))
	);
}

/**
 * Asks which families of the default font stacks this system has: the page's stacks leave out the
 * missing ones, and the answer comes while the scripts load.
 */
export function start_default_font_families(): void {
	start_font_families(
		(families) => invoke_command<string[]>('installed_font_families', { families }),
		stack_families(GLOBAL_SETTING_DEFAULTS.font_family_sans, GLOBAL_SETTING_DEFAULTS.font_family_mono)
	);
}
