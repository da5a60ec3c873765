import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { destination_name, FINAL_TOAST_MS, register_print_actions } from './print_actions';
import type { DialogRunner, PrintResult } from './print_service';

const toasts = vi.hoisted(() => ({
	success: vi.fn(),
	error: vi.fn(),
	info: vi.fn(),
	loading: vi.fn(() => 'progress-1'),
	dismiss: vi.fn()
}));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

function setup(result: PrintResult, chosen: string | null = '/home/u/out.pdf') {
	const registry = new ActionRegistry();
	const dialog_flags: boolean[] = [];
	const print = {
		print_open_note: vi.fn(async () => result),
		export_open_note_pdf: vi.fn(async (run_dialog: DialogRunner) => {
			const path = await run_dialog(async () => {
				dialog_flags.push(true);
				return chosen;
			});
			return path === null ? ({ status: 'cancelled' } as const) : result;
		})
	};
	const ui_store = { set_system_dialog_open: vi.fn((open: boolean) => dialog_flags.push(open)) };
	register_print_actions({ registry, print, ui_store });
	return { registry, print, ui_store, dialog_flags };
}

describe('the print actions', () => {
	beforeEach(() => {
		for (const spy of Object.values(toasts)) spy.mockClear();
	});

	it.each([
		[{ status: 'no_note' }, 'info', 'Open a document to print it'],
		[{ status: 'loading' }, 'info', 'The document is still loading'],
		[{ status: 'busy' }, 'info', 'Wait for the PDF export to finish'],
		[{ status: 'failed', error: 'x' }, 'error', 'Could not open the print dialog'],
		[{ status: 'requested' }, null, null]
	] as const)('Print Note after %o shows %s %s', async (result, kind, text) => {
		const { registry } = setup(result);
		await registry.execute(ACTION_IDS.note_print);
		const shown = [...toasts.info.mock.calls, ...toasts.error.mock.calls].map((call) => call[0]);
		expect(shown).toEqual(text === null ? [] : [text]);
		if (kind !== null) expect(toasts[kind]).toHaveBeenCalledWith(text);
	});

	it.each([
		[{ status: 'no_note' }, 'info', 'Open a document to export it'],
		[{ status: 'loading' }, 'info', 'The document is still loading'],
		[{ status: 'changed' }, 'info', 'The document changed during the export'],
		[{ status: 'busy' }, 'info', 'A PDF export is already running'],
		[{ status: 'unsupported' }, 'info', 'Export as PDF is not available on this system'],
		[{ status: 'failed', error: 'disk full' }, 'error', 'Could not export the PDF']
	] as const)('Export Note as PDF after %o replaces the progress toast with %s %s', async (result, kind, text) => {
		const { registry, dialog_flags } = setup(result);
		await registry.execute(ACTION_IDS.note_export_pdf);
		// The window knows of the dialog while it is up, and only then.
		expect(dialog_flags).toEqual([true, true, false]);
		expect(toasts.loading).toHaveBeenCalledWith('Exporting the PDF\u2026', expect.anything());
		expect(toasts[kind]).toHaveBeenCalledWith(text, { id: 'progress-1', duration: FINAL_TOAST_MS });
	});

	it('announces the written file with an action that reveals it', async () => {
		const { registry } = setup({ status: 'exported', path: '/home/u/docs/plan.pdf' });
		const reveal = vi.fn();
		registry.register({ id: ACTION_IDS.shell_reveal_path, label: 'Reveal', execute: reveal });
		await registry.execute(ACTION_IDS.note_export_pdf);
		const [text, options] = toasts.success.mock.calls[0] as unknown as [
			string,
			{ id: string; duration: number; action: { onClick(): void } }
		];
		expect(text).toBe('Exported plan.pdf');
		expect(options.id).toBe('progress-1');
		expect(options.duration).toBe(8_000);
		options.action.onClick();
		await vi.waitFor(() => expect(reveal).toHaveBeenCalledWith('/home/u/docs/plan.pdf'));
	});

	it('shows nothing when the save dialog is cancelled', async () => {
		const { registry } = setup({ status: 'exported', path: '/x.pdf' }, null);
		await registry.execute(ACTION_IDS.note_export_pdf);
		for (const spy of Object.values(toasts)) expect(spy).not.toHaveBeenCalled();
	});

	it.each([
		['/home/u/plan.pdf', 'plan.pdf'],
		['C:\\Users\\u\\plan.pdf', 'plan.pdf'],
		['/home/u/', '/home/u/']
	])('names %s as %s', (path, name) => {
		expect(destination_name(path)).toBe(name);
	});
});
