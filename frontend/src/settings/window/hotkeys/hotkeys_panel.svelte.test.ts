import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { merge_hotkey_overrides, type HotkeyOverride } from '../../../hotkeys';
import { TEST_BINDINGS } from './hotkey_fixture';
import HotkeysPanel from './hotkeys_panel.svelte';

function setup(overrides: HotkeyOverride[]) {
	const callbacks = { on_edit: vi.fn(), on_clear: vi.fn(), on_reset_single: vi.fn() };
	const view = render(HotkeysPanel, {
		props: {
			config: merge_hotkey_overrides(TEST_BINDINGS, overrides),
			row_id: (action_id: string) => `hotkey:${action_id}`,
			defaults: TEST_BINDINGS,
			...callbacks
		}
	});
	const row = (action_id: string) =>
		view.container.querySelector(`[data-entry-id="hotkey:${action_id}"]`) as HTMLElement;
	return { ...view, ...callbacks, row };
}

describe('HotkeysPanel', () => {
	it('groups the rows by category in order and leaves empty categories out', () => {
		setup([]);
		expect(screen.getAllByRole('heading').map((heading) => heading.textContent)).toEqual([
			'General',
			'Tabs',
			'Editing'
		]);
		const tabs = screen.getByRole('region', { name: 'Tabs' });
		expect(within(tabs).getAllByRole('button', { name: /^Change the shortcut of/ })).toHaveLength(2);
	});

	it('shows several keys joined by "or" and an action without keys as "Not bound"', () => {
		const { row } = setup([]);
		expect(within(row('tab.next')).getByRole('button', { name: 'Change the shortcut of Next Tab' })).toHaveTextContent(
			/Ctrl\s*\+\s*Tab\s*or\s*Ctrl\s*\+\s*PageDown/
		);
		expect(row('note.export_pdf')).toHaveTextContent('Not bound');
		expect(within(row('note.export_pdf')).queryByRole('button', { name: /^Clear/ })).toBeNull();
		expect(within(row('note.export_pdf')).queryByRole('button', { name: /^Reset/ })).toBeNull();
	});

	it.each([
		// overrides, action, modified, conflicting
		[[], 'tab.close', false, false],
		[[{ action_id: 'tab.close', keys: [] }], 'tab.close', true, false],
		[[{ action_id: 'tab.next', keys: ['CmdOrCtrl+PageDown', 'CmdOrCtrl+Tab'] }], 'tab.next', true, false],
		[[{ action_id: 'note.export_pdf', keys: ['F8'] }], 'note.export_pdf', false, false],
		[[{ action_id: 'tab.next', keys: ['CmdOrCtrl+W'] }], 'tab.close', false, true],
		[[{ action_id: 'tab.next', keys: ['CmdOrCtrl+W'] }], 'tab.next', true, true],
		// The same key in the other phase is no conflict.
		[[{ action_id: 'note.save_as', keys: ['CmdOrCtrl+W'] }], 'tab.close', false, false],
		[[{ action_id: 'note.save_as', keys: ['CmdOrCtrl+W'] }], 'note.save_as', true, false]
	] as [HotkeyOverride[], string, boolean, boolean][])(
		'%j: %s modified %s, conflicting %s',
		(overrides, action_id, modified, conflict) => {
			const { row } = setup(overrides);
			expect(row(action_id).classList.contains('HotkeysPanel__row--conflict')).toBe(conflict);
			// A conflict is the stronger mark.
			expect(row(action_id).classList.contains('HotkeysPanel__row--modified')).toBe(modified && !conflict);
			expect(within(row(action_id)).queryByText('Conflicts with another shortcut') !== null).toBe(conflict);
			expect(within(row(action_id)).queryByRole('button', { name: /to its default$/ }) !== null).toBe(modified);
		}
	);

	it('hands its controls the binding or its action id', async () => {
		const { row, on_edit, on_clear, on_reset_single } = setup([{ action_id: 'note.save_as', keys: ['F7'] }]);
		const save_as = within(row('note.save_as'));
		await fireEvent.click(save_as.getByRole('button', { name: 'Change the shortcut of Save File As' }));
		expect(on_edit).toHaveBeenCalledWith(expect.objectContaining({ action_id: 'note.save_as', keys: ['F7'] }));
		expect(save_as.getByRole('button', { name: 'Change the shortcut of Save File As' })).toHaveAttribute(
			'title',
			'Click to change hotkey'
		);
		await fireEvent.click(save_as.getByRole('button', { name: 'Clear Save File As' }));
		expect(on_clear).toHaveBeenCalledExactlyOnceWith('note.save_as');
		await fireEvent.click(save_as.getByRole('button', { name: 'Reset Save File As to its default' }));
		expect(on_reset_single).toHaveBeenCalledExactlyOnceWith('note.save_as');
	});
});
