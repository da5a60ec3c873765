import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { UiStore } from './ui_store.svelte';

describe('UiStore', () => {
	it('starts loading with every dialog closed and records of its own', () => {
		const a = new UiStore();
		const b = new UiStore();
		expect(a.startup).toEqual({ status: 'loading', error: null });
		expect(a.ui_layout).toEqual({ sidebar_open: true, sidebar_view: 'explorer', sidebar_width: 15 });
		expect(a.close_window).toEqual({ confirm_open: false, is_closing: false });
		a.delete_note_dialog.open = true;
		a.filetree.expanded_paths.add('docs');
		expect(b.delete_note_dialog.open).toBe(false);
		expect(b.filetree.expanded_paths.size).toBe(0);
	});

	it('derives a new layout record when a sidebar field changes, also for readers of properties', () => {
		const ui = new UiStore();
		const seen: unknown[] = [];
		const stop = $effect.root(() => {
			$effect(() => {
				seen.push(ui.ui_layout);
			});
			$effect(() => {
				seen.push(ui.rename_note_dialog.new_name);
			});
		});
		flushSync();
		ui.set_sidebar_width(55);
		ui.rename_note_dialog.new_name = 'b';
		flushSync();
		stop();
		expect(seen).toEqual([
			{ sidebar_open: true, sidebar_view: 'explorer', sidebar_width: 15 },
			'',
			{ sidebar_open: true, sidebar_view: 'explorer', sidebar_width: 40 },
			'b'
		]);
	});

	it('selects single items, toggles them and selects ranges from the anchor', () => {
		const ui = new UiStore();
		const rows = ['a', 'b', '', 'c', 'd'];
		ui.select_item_range(rows, 'c');
		expect([...ui.selected_items]).toEqual(['c']);
		expect(ui.selection_anchor).toBeNull();

		ui.set_single_selected_item('b');
		ui.select_item_range(rows, 'd');
		expect([...ui.selected_items]).toEqual(['b', 'c', 'd']);
		expect(ui.selection_anchor).toBe('b');

		ui.toggle_selected_item('c');
		expect([...ui.selected_items]).toEqual(['b', 'd']);
		expect(ui.selection_anchor).toBe('c');
		ui.toggle_selected_item('');
		expect(ui.selection_anchor).toBe('c');

		ui.select_item_range(rows, 'zzz');
		expect([...ui.selected_items]).toEqual(['zzz']);
		ui.set_single_selected_item('');
		expect(ui.selected_items.size).toBe(0);
		expect(ui.selection_anchor).toBeNull();
	});

	it('keeps recent commands unique, newest first, within the limit', () => {
		const ui = new UiStore();
		ui.set_recent_command_ids(['a', 'b', 'c']);
		ui.add_recent_command('c', 3);
		expect(ui.recent_command_ids).toEqual(['c', 'a', 'b']);
		ui.add_recent_command('d', 2);
		expect(ui.recent_command_ids).toEqual(['d', 'c']);
	});

	it('resets what belonged to the previous root and keeps the rest', () => {
		const ui = new UiStore();
		ui.apply_ui_layout({ sidebar_open: false, sidebar_view: 'starred', sidebar_width: 30 });
		ui.set_selected_folder_path('docs');
		ui.set_filetree_scoped_root_path('  docs ');
		ui.set_single_selected_item('docs/a.md');
		ui.filetree.expanded_paths.add('docs');
		ui.omnibar = { open: true, query: 'x', selected_index: 2, mode: 'file' };
		ui.help_dialog = { open: true };
		ui.update_dialog.open = true;
		ui.close_window = { confirm_open: true, is_closing: false };
		ui.startup = { status: 'idle', error: null };
		ui.set_window_fullscreen(true);

		ui.reset_for_new_vault();

		expect(ui.selected_folder_path).toBe('');
		expect(ui.filetree_scoped_root_path).toBeNull();
		expect(ui.selected_items.size).toBe(0);
		expect(ui.filetree.expanded_paths.size).toBe(0);
		expect(ui.omnibar.open).toBe(false);
		expect(ui.help_dialog.open).toBe(false);
		expect(ui.update_dialog.open).toBe(true);
		expect(ui.close_window.confirm_open).toBe(true);
		expect(ui.startup.status).toBe('idle');
		expect(ui.window_fullscreen).toBe(true);
		expect(ui.ui_layout).toEqual({ sidebar_open: false, sidebar_view: 'starred', sidebar_width: 30 });
	});

	it('clears the revealed note with a new folder and trims the scope', () => {
		const ui = new UiStore();
		ui.set_filetree_revealed_note_path('a/b.md');
		ui.set_selected_folder_path('a');
		expect(ui.filetree_revealed_note_path).toBe('');
		ui.set_filetree_scoped_root_path('   ');
		expect(ui.filetree_scoped_root_path).toBeNull();
	});
});
