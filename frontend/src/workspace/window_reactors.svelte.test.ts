import { describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { close_kept_open_reactor } from '../app/close_kept_open_reactor.svelte';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import {
	closed_tab_close_confirm,
	idle_close_window,
	tab_close_question,
	type TabCloseConfirm
} from '../core/ui_dialogs';
import { run_edit_command } from '../editor/edit_command_reactor';
import { represented_file_reactor } from './represented_file_reactor.svelte';
import { register_window_actions } from './window_actions';

const toasts = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

describe('the represented file', () => {
	it("follows the active tab's file on disk and sends only changes", () => {
		const state = $state({
			vault: { path: '/v' } as { path: string } | null,
			active_tab: { note_path: 'a.md' } as { note_path: string } | null
		});
		const sent: (string | null)[] = [];
		const stop = represented_file_reactor({
			vault_store: {
				get vault() {
					return state.vault;
				}
			},
			tab_store: {
				get active_tab() {
					return state.active_tab;
				}
			},
			workspace_service: { set_represented_file: async (path) => void sent.push(path) }
		});
		const steps: [() => void, (string | null)[]][] = [
			[() => {}, ['/v/a.md']],
			[() => (state.active_tab = { note_path: 'a.md' }), ['/v/a.md']],
			[() => (state.active_tab = { note_path: 'draft:1:Untitled' }), ['/v/a.md', null]],
			[() => (state.active_tab = { note_path: '/outside/b.md' }), ['/v/a.md', null, '/outside/b.md']],
			[() => (state.active_tab = null), ['/v/a.md', null, '/outside/b.md', null]],
			[() => (state.vault = null), ['/v/a.md', null, '/outside/b.md', null]],
			[() => (state.vault = { path: '/v' }), ['/v/a.md', null, '/outside/b.md', null]],
			[() => (state.active_tab = { note_path: 'c.md' }), ['/v/a.md', null, '/outside/b.md', null, '/v/c.md']]
		];
		for (const [change, expected] of steps) {
			change();
			flushSync();
			expect(sent).toEqual(expected);
		}
		stop();
	});
});

describe('the close flow', () => {
	it('tells the shell when a close ends with the window still open', () => {
		const ui = $state({
			close_window: { confirm_open: false, is_closing: false },
			tab_close_confirm: closed_tab_close_confirm()
		});
		const kept = vi.fn(async () => {});
		const stop = close_kept_open_reactor({ ui_store: ui, workspace_service: { keep_window_open: kept } });
		flushSync();
		const set_close = (state: { confirm_open: boolean; is_closing: boolean }) => () => {
			ui.close_window = state;
		};
		const set_question = (state: TabCloseConfirm) => () => {
			ui.tab_close_confirm = state;
		};
		const question = tab_close_question([{ id: 'a.md', title: 'a' }], 'window', null);
		// Each step, then how often the shell has been told so far.
		const steps: [() => void, number][] = [
			[set_close({ confirm_open: true, is_closing: false }), 0],
			[set_close(idle_close_window()), 1],
			// Confirmed: the window goes away while closing, and nothing is said.
			[set_close({ confirm_open: true, is_closing: false }), 1],
			[set_close({ confirm_open: false, is_closing: true }), 1],
			[set_close(idle_close_window()), 2],
			// The unsaved tabs asked about: a draft's save path asked meanwhile still holds the window.
			[set_question(question), 2],
			[set_question({ ...question, open: false }), 2],
			[set_question(closed_tab_close_confirm()), 3],
			// Answered: the question closes as the close begins.
			[set_question(question), 3],
			[
				() => {
					ui.tab_close_confirm = closed_tab_close_confirm();
					ui.close_window = { confirm_open: false, is_closing: true };
				},
				3
			],
			// A tab's own close question is none of the window's business.
			[set_close(idle_close_window()), 4],
			[set_question(tab_close_question([{ id: 'a.md', title: 'a' }], 'single', null)), 4],
			[set_question(closed_tab_close_confirm()), 4]
		];
		for (const [index, [step, told]] of steps.entries()) {
			step();
			flushSync();
			expect(kept, `step ${index}`).toHaveBeenCalledTimes(told);
		}
		stop();
	});
});

describe('the menu edit commands', () => {
	it("step the editor's history unless a text field outside it has the focus", () => {
		const field = document.createElement('input');
		const editor_root = document.createElement('div');
		editor_root.className = 'ProseMirror';
		const paragraph = document.createElement('p');
		editor_root.append(paragraph);
		const exec = vi.fn(() => true);
		document.execCommand = exec;
		const cases: [Element | null, boolean, string[], number][] = [
			[paragraph, true, ['undo'], 0],
			[null, true, ['undo'], 0],
			[field, true, [], 1],
			[paragraph, false, ['undo'], 1]
		];
		for (const [active, has_note, steps, native] of cases) {
			exec.mockClear();
			const stepped: string[] = [];
			const editor = {
				run_history: (step: 'undo' | 'redo') => {
					stepped.push(step);
					return has_note;
				}
			};
			run_edit_command('undo', editor, active);
			expect(stepped).toEqual(steps);
			expect(exec).toHaveBeenCalledTimes(native);
		}
	});
});

describe('the window actions', () => {
	it('open and focus windows and show a failure', async () => {
		const registry = new ActionRegistry();
		const calls: string[] = [];
		register_window_actions({
			registry,
			workspace: {
				open_new_window: async () => (calls.push('new'), { status: 'failed', error: 'no display' }),
				focus_adjacent_window: async (direction) => (calls.push(direction), { status: 'focused' })
			}
		});
		await registry.execute(ACTION_IDS.window_new);
		await registry.execute(ACTION_IDS.window_focus_next);
		await registry.execute(ACTION_IDS.window_focus_previous);
		expect(calls).toEqual(['new', 'next', 'previous']);
		expect(toasts.error.mock.calls).toEqual([['no display']]);
	});
});
