import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import type { HotkeyBinding } from '../hotkeys';
import HelpDialog from './help_dialog.svelte';
import { binding_sections, editor_shortcuts_matching, syntax_matching } from './help_model';

const bindings: HotkeyBinding[] = [
	{
		action_id: ACTION_IDS.window_new,
		keys: ['CmdOrCtrl+Shift+N'],
		phase: 'capture',
		label: 'New Window',
		description: 'Open another Fennowick window',
		category: 'windows'
	},
	{
		action_id: ACTION_IDS.note_print,
		keys: ['Alt+Shift+P'],
		phase: 'bubble',
		label: 'Print Document',
		description: '',
		category: 'editing'
	},
	{
		action_id: ACTION_IDS.note_export_pdf,
		keys: [],
		phase: 'bubble',
		label: 'Export Document as PDF',
		description: '',
		category: 'editing'
	},
	{
		action_id: ACTION_IDS.help_open,
		keys: ['F1'],
		phase: 'capture',
		label: 'Open Help',
		description: '',
		category: 'general'
	}
];

describe('help model', () => {
	it('groups matching bindings by category in category order', () => {
		expect(binding_sections(bindings, '').map((s) => s.title)).toEqual(['General', 'Windows', 'Editing']);
		expect(binding_sections(bindings, 'opt').map((s) => s.bindings.map((b) => b.label))).toEqual([['Print Document']]);
		expect(binding_sections(bindings, 'nothing-like-this')).toEqual([]);
	});

	it('filters the editor shortcuts and the cheat sheet', () => {
		expect(editor_shortcuts_matching('bold').map((s) => s.label)).toEqual(['Bold']);
		expect(editor_shortcuts_matching('shift+tab').map((s) => s.label)).toEqual(['Outdent']);
		expect(syntax_matching('[[').map((row) => row.label)).toEqual(['Wiki Link']);
		expect(syntax_matching('')).toHaveLength(17);
	});
});

describe('HelpDialog', () => {
	it('shows shortcuts by category, filters them, and says when nothing matches', async () => {
		const on_close = vi.fn();
		render(HelpDialog, { props: { open: true, hotkeys_config: { bindings }, on_close } });
		expect(screen.getByText('Keyboard Shortcuts')).toBeInTheDocument();
		expect(screen.getByText('Not bound')).toBeInTheDocument();
		const filter = screen.getByPlaceholderText('Filter shortcuts...');
		await fireEvent.input(filter, { target: { value: 'zzzz' } });
		expect(screen.getByText('No shortcuts matching "zzzz"')).toBeInTheDocument();
		await fireEvent.click(screen.getByRole('button', { name: 'Markdown' }));
		expect(screen.getByText('Markdown Syntax')).toBeInTheDocument();
		expect((screen.getByPlaceholderText('Filter syntax...') as HTMLInputElement).value).toBe('');
	});
});
