import { flushSync } from 'svelte';
import { INVOKE_FAILURE_PREFIX } from '$shared/ipc';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS, type ActionId } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { UiStore } from '../core/ui_store.svelte';
import { SearchService } from '../search/search_service';
import { SearchStore } from '../search/search_store.svelte';
import type { FileSearchHit } from '../search/search_types';
import { deferred } from '../testing/deferred';
import { register_omnibar_actions } from './omnibar_actions';
import { omnibar_search_reactor } from './omnibar_search_reactor.svelte';

const hit = (path: string): FileSearchHit => ({ path, name_offset: 0, score: 10, match_indices: [0] });

/** The window's palette: real stores, service, actions and reactor over a scripted file search. */
function palette({ registered = Object.values(ACTION_IDS) as ActionId[] } = {}) {
	const ui = new UiStore();
	const search_store = new SearchStore();
	const registry = new ActionRegistry();
	const ran: unknown[][] = [];
	const searches: [string, string, number][] = [];
	let answer: (query: string) => Promise<FileSearchHit[]> = async (query) => [hit(`${query}.md`)];
	const vault = $state<{ vault: { id: string } | null }>({ vault: { id: 'v1' } });
	const search = new SearchService({
		file_search_port: {
			search_files: (vault_id, query, limit) => {
				searches.push([vault_id, query, limit]);
				return answer(query);
			}
		},
		search_store,
		has_action: (id) => registry.has(id)
	});
	const recent_searches: string[] = [];
	const recent_files = {
		search: async (query: string) => void recent_searches.push(query),
		cancel_search: vi.fn()
	};
	register_omnibar_actions({ registry, stores: { ui, search: search_store }, services: { search, recent_files } });
	for (const id of registered) {
		if (!registry.has(id)) registry.register({ id, label: id, execute: (...args) => void ran.push([id, ...args]) });
	}
	const stop = omnibar_search_reactor({
		ui_store: ui,
		vault_store: vault,
		search_service: search,
		recent_files_service: recent_files
	});
	const run = async (id: ActionId, ...args: unknown[]) => {
		await registry.execute(id, ...args);
		flushSync();
	};
	return {
		ui,
		search_store,
		search,
		registry,
		ran,
		searches,
		recent_searches,
		vault,
		run,
		stop,
		answer_with: (next: typeof answer) => (answer = next)
	};
}

type Palette = ReturnType<typeof palette>;

describe('the palette', () => {
	let p: Palette;

	beforeEach(() => {
		vi.useFakeTimers();
		p = palette();
	});
	afterEach(() => {
		p.stop();
		vi.useRealTimers();
	});

	it.each([
		// [what is open before, action, argument, open after, mode after, query after]
		['closed', ACTION_IDS.omnibar_toggle, undefined, true, 'command', ''],
		['command', ACTION_IDS.omnibar_toggle, undefined, false, 'command', ''],
		['file', ACTION_IDS.omnibar_toggle, undefined, true, 'command', ''],
		['command', ACTION_IDS.omnibar_open, undefined, true, 'file', ''],
		['file', ACTION_IDS.omnibar_open, undefined, true, 'file', 'kept'],
		['closed', ACTION_IDS.omnibar_open_recent, 'plan', true, 'recent', 'plan'],
		['closed', ACTION_IDS.omnibar_open_recent, 42, true, 'recent', ''],
		['recent', ACTION_IDS.omnibar_open_recent, 'other', true, 'recent', 'kept'],
		['file', ACTION_IDS.omnibar_close, undefined, false, 'file', '']
	] as const)(
		'open in %s, %s (%s) leaves it open %s in %s mode with "%s"',
		async (before, id, arg, open, mode, query) => {
			if (before !== 'closed') p.ui.omnibar = { open: true, query: 'kept', selected_index: 2, mode: before };
			await p.run(id, arg);
			expect(p.ui.omnibar).toEqual({ open, mode, query, selected_index: query === 'kept' ? 2 : 0 });
		}
	);

	it('warms the index as file mode opens, then searches once, 40 ms after the last keystroke', async () => {
		await p.run(ACTION_IDS.omnibar_open);
		expect(p.searches).toEqual([['v1', '', 50]]);
		for (const query of ['p', 'pl', 'pla', 'plan']) {
			await p.run(ACTION_IDS.omnibar_set_query, query);
			vi.advanceTimersByTime(39);
		}
		expect(p.searches).toHaveLength(1);
		vi.advanceTimersByTime(1);
		expect(p.searches).toEqual([
			['v1', '', 50],
			['v1', 'plan', 50]
		]);
		await vi.runAllTimersAsync();
		expect(p.search_store.file_results).toEqual([hit('plan.md')]);
		// Moving the selection is a change of the palette too: it searches again, never twice at once.
		await p.run(ACTION_IDS.omnibar_set_selected_index, 0);
		vi.advanceTimersByTime(40);
		expect(p.searches).toHaveLength(3);
	});

	it('drops an answer that arrives after a newer search began', async () => {
		const slow = deferred<FileSearchHit[]>();
		p.answer_with(async (query) => (query === 'slow' ? slow.promise : [hit(query)]));
		await p.run(ACTION_IDS.omnibar_open);
		await p.run(ACTION_IDS.omnibar_set_query, 'slow');
		vi.advanceTimersByTime(40);
		await p.run(ACTION_IDS.omnibar_set_query, 'fast');
		vi.advanceTimersByTime(40);
		await vi.runAllTimersAsync();
		expect(p.search_store.file_results).toEqual([hit('fast')]);
		slow.resolve([hit('slow')]);
		await vi.runAllTimersAsync();
		expect(p.search_store.file_results).toEqual([hit('fast')]);
	});

	it('keeps the reason of a failed search in place of its hits, and drops a stale failure', async () => {
		const late = deferred<FileSearchHit[]>();
		p.answer_with(async (query) => {
			if (query === 'late') return late.promise;
			throw new Error(`${INVOKE_FAILURE_PREFIX}search_files: vault not found`);
		});
		await p.run(ACTION_IDS.omnibar_open);
		await vi.runAllTimersAsync();
		expect(p.search_store.file_search_error).toBe('vault not found');
		p.answer_with(async (query) => (query === 'late' ? late.promise : [hit(query)]));
		await p.run(ACTION_IDS.omnibar_set_query, 'late');
		vi.advanceTimersByTime(40);
		await p.run(ACTION_IDS.omnibar_set_query, 'ok');
		vi.advanceTimersByTime(40);
		await vi.runAllTimersAsync();
		expect([p.search_store.file_results, p.search_store.file_search_error]).toEqual([[hit('ok')], null]);
		late.reject(new Error('too late'));
		await vi.runAllTimersAsync();
		expect([p.search_store.file_results, p.search_store.file_search_error]).toEqual([[hit('ok')], null]);
	});

	it('sends no file search without a vault, and searches the recent files in recent mode', async () => {
		p.vault.vault = null;
		await p.run(ACTION_IDS.omnibar_open);
		await p.run(ACTION_IDS.omnibar_set_query, 'plan');
		vi.advanceTimersByTime(100);
		expect(p.searches).toEqual([]);
		await p.run(ACTION_IDS.omnibar_open_recent, 'pl');
		await p.run(ACTION_IDS.omnibar_set_query, 'plan');
		expect(p.recent_searches).toEqual([]);
		vi.advanceTimersByTime(40);
		expect(p.recent_searches).toEqual(['plan']);
		expect(p.searches).toEqual([]);
	});

	it('closing cancels a search that has not gone out and empties the results', async () => {
		await p.run(ACTION_IDS.omnibar_open);
		await vi.runAllTimersAsync();
		await p.run(ACTION_IDS.omnibar_set_query, 'plan');
		await p.run(ACTION_IDS.omnibar_close);
		vi.advanceTimersByTime(100);
		expect(p.searches).toEqual([['v1', '', 50]]);
		expect(p.search_store.file_results).toEqual([]);
	});

	it('ranks commands by label, then keyword, and lists the matching settings after them', async () => {
		await p.run(ACTION_IDS.omnibar_toggle);
		const listed = () =>
			p.search_store.omnibar_items.map((item) =>
				item.kind === 'command' ? `${item.command.label} ${item.score}` : `setting ${item.setting.label}`
			);
		await p.run(ACTION_IDS.omnibar_set_query, 'ZOOM ');
		expect(listed().filter((row) => !row.startsWith('setting'))).toEqual([
			'Zoom in 100',
			'Zoom out 100',
			'Reset zoom 80'
		]);
		await p.run(ACTION_IDS.omnibar_set_query, 'pdf');
		expect(listed().slice(0, 2)).toEqual(['Export document as PDF 80', 'Print document 60']);
		await p.run(ACTION_IDS.omnibar_set_query, 'font');
		const setting = p.search_store.omnibar_items.find((item) => item.kind === 'setting');
		expect(setting?.kind === 'setting' && setting.setting.category).toMatch(/^Typography \u203a /);
		await p.run(ACTION_IDS.omnibar_set_query, '   ');
		expect(p.search_store.omnibar_items).toEqual([]);
	});

	it('offers only the commands whose action the window has, and no settings without the Settings window', async () => {
		p.stop();
		p = palette({ registered: [ACTION_IDS.zoom_in, ACTION_IDS.update_check] });
		await p.run(ACTION_IDS.omnibar_toggle);
		const labels = p.search
			.search_omnibar('o')
			.map((item) => (item.kind === 'command' ? item.command.label : item.kind));
		expect(labels).toEqual(['Zoom in', 'Check for updates', 'Search files', 'Search recent files']);
		expect(p.search.search_commands('').map((item) => item.command.id)).toEqual([
			'search_files',
			'search_recent_files',
			'zoom_in',
			'check_for_update'
		]);
	});

	it('closes and runs the chosen row: a note by id, a command it remembers, a setting, a recent file', async () => {
		const [zoom_out] = p.search.search_commands('zoom out');
		const [hotkeys] = p.search.search_commands('keyboard shortcuts');
		const [setting] = p.search.search_settings('font');
		const rows = [
			{ kind: 'file', hit: hit('notes/plan.md') },
			zoom_out,
			hotkeys,
			setting,
			{ kind: 'recent_file', entry: { path: '/x/a.md', title: 'A', last_visited_at: 1 }, hit: null }
		];
		for (const row of rows) {
			await p.run(ACTION_IDS.omnibar_toggle);
			await p.run(ACTION_IDS.omnibar_confirm_item, row);
			expect(p.ui.omnibar.open).toBe(false);
		}
		await p.run(ACTION_IDS.omnibar_confirm_item, { kind: 'nothing' });
		await p.run(ACTION_IDS.omnibar_confirm_item);
		expect(p.ran).toEqual([
			[ACTION_IDS.note_open, { note_path: 'notes/plan.md', cleanup_if_missing: true }],
			[ACTION_IDS.zoom_out],
			[ACTION_IDS.settings_open, 'hotkeys'],
			[ACTION_IDS.settings_open, { tab: setting.setting.tab, entry_id: setting.setting.id }],
			[ACTION_IDS.recent_files_open, '/x/a.md']
		]);
		expect(p.ui.recent_command_ids).toEqual(['open_hotkeys', 'zoom_out']);
	});

	it('remembers at most one of each of the eighteen commands', async () => {
		const commands = p.search.search_commands('');
		expect(commands).toHaveLength(18);
		for (const item of [...commands, commands[3]]) await p.run(ACTION_IDS.omnibar_confirm_item, item);
		expect(p.ui.recent_command_ids).toHaveLength(18);
		expect(p.ui.recent_command_ids[0]).toBe(commands[3].command.id);
	});

	it('logs a chosen note whose opening action the window lacks, instead of failing', async () => {
		p.stop();
		p = palette({ registered: [] });
		await p.run(ACTION_IDS.omnibar_open);
		await expect(p.run(ACTION_IDS.omnibar_confirm_item, { kind: 'file', hit: hit('a.md') })).resolves.toBeUndefined();
		expect(p.ui.omnibar.open).toBe(false);
	});
});
