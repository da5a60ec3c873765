import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { MISSING_MODIFIER_ERROR } from '../../../hotkeys/key_string';
import HotkeyRecorder from './hotkey_recorder.svelte';

function setup(props: Partial<Record<string, unknown>> = {}) {
	const callbacks = { on_record: vi.fn(), on_save: vi.fn(), on_cancel: vi.fn() };
	const view = render(HotkeyRecorder, {
		props: {
			open: true,
			action_id: 'tab.close',
			current_keys: ['CmdOrCtrl+W'],
			pending_key: 'CmdOrCtrl+W',
			conflict: null,
			error: null,
			...callbacks,
			...props
		}
	});
	return { ...view, ...callbacks };
}

const capture = () => screen.getByRole('textbox', { name: 'Hotkey capture area' });
const save = () => screen.getByRole('button', { name: 'Save' });

// The dialog listens as soon as it opens: its capture area takes the focus.
async function start_recording() {
	await waitFor(() => expect(document.activeElement).toBe(capture()));
	expect(capture()).toHaveTextContent('Press a key combination...');
	expect(capture()).toHaveClass('HotkeyRecorder__capture--recording');
}

describe('HotkeyRecorder', () => {
	it('shows the one key of the action and keeps Save disabled until another key is recorded', async () => {
		const { on_record, rerender, on_save } = setup();
		expect(screen.getByRole('dialog')).toHaveTextContent('Edit Hotkey');
		expect(screen.getByRole('dialog')).toHaveTextContent(
			'Press a key combination to set the hotkey, or click "Record" to start listening.'
		);
		await start_recording();
		expect(capture()).toHaveTextContent('Ctrl+W');
		expect(save()).toBeDisabled();
		await fireEvent.keyDown(capture(), { key: 'e', code: 'KeyE', ctrlKey: true, shiftKey: true });
		expect(on_record).toHaveBeenCalledExactlyOnceWith('CmdOrCtrl+Shift+E');
		await rerender({ pending_key: 'CmdOrCtrl+Shift+E' });
		expect(capture()).toHaveTextContent('Ctrl+Shift+E');
		expect(save()).toBeEnabled();
		await fireEvent.click(save());
		expect(on_save).toHaveBeenCalledOnce();
	});

	it.each([
		[{ key: 'p', code: 'KeyP' }, MISSING_MODIFIER_ERROR],
		[{ key: 'q', code: 'KeyQ', ctrlKey: true }, 'This key is reserved by the system'],
		[{ key: 'z', code: 'KeyZ', metaKey: true }, 'This key is reserved by the system']
	])('keeps recording after %j and says %s', async (event, message) => {
		const { on_record } = setup();
		await start_recording();
		await fireEvent.keyDown(capture(), event);
		expect(screen.getByRole('alert')).toHaveTextContent(message);
		expect(capture()).toHaveClass('HotkeyRecorder__capture--error', 'HotkeyRecorder__capture--recording');
		expect(save()).toBeDisabled();
		await fireEvent.keyDown(capture(), { key: 'F3', code: 'F3' });
		expect(screen.queryByRole('alert')).toBeNull();
		expect(on_record).toHaveBeenCalledExactlyOnceWith('F3');
	});

	it('waits past a lone modifier, and stops on Escape without closing or recording', async () => {
		const { on_record, on_cancel } = setup();
		await start_recording();
		const outer = vi.fn();
		document.addEventListener('keydown', outer);
		await fireEvent.keyDown(capture(), { key: 'Control', code: 'ControlLeft', ctrlKey: true });
		await fireEvent.keyDown(capture(), { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
		expect(capture()).toHaveTextContent('Press a key combination...');
		await fireEvent.keyDown(capture(), { key: 'Escape', code: 'Escape' });
		document.removeEventListener('keydown', outer);
		expect(outer).not.toHaveBeenCalled();
		expect(capture()).toHaveTextContent('Ctrl+W');
		expect(screen.getByRole('dialog')).toBeInTheDocument();
		expect(on_record).not.toHaveBeenCalled();
		expect(on_cancel).not.toHaveBeenCalled();
	});

	it('records a key pressed in the area after Escape, and listens again when the area gets the focus', async () => {
		const { on_record } = setup({ current_keys: [], pending_key: null });
		await start_recording();
		await fireEvent.keyDown(capture(), { key: 'Escape', code: 'Escape' });
		expect(capture()).toHaveTextContent('Not bound');
		await fireEvent.keyDown(capture(), { key: 'F5', code: 'F5' });
		expect(on_record).toHaveBeenCalledExactlyOnceWith('F5');
		capture().blur();
		capture().focus();
		await waitFor(() => expect(capture()).toHaveTextContent('Press a key combination...'));
	});

	it('names the action a conflict takes the key from, and still lets the key be saved', () => {
		setup({
			pending_key: 'CmdOrCtrl+S',
			conflict: { key: 'CmdOrCtrl+S', existing_action_id: 'note.request_save', existing_label: 'Save Document' }
		});
		const status = screen.getByRole('status');
		expect(status).toHaveTextContent(
			'This key is already assigned to Save Document. Saving will unbind it from that action.'
		);
		expect(status.querySelector('strong')).toHaveTextContent('Save Document');
		expect(save()).toBeEnabled();
	});

	it('shows an error of the store first and disables Save', () => {
		setup({ pending_key: 'CmdOrCtrl+E', error: 'This hotkey is reserved by the system' });
		expect(screen.getByRole('alert')).toHaveTextContent('This hotkey is reserved by the system');
		expect(save()).toBeDisabled();
	});

	it('cancels with its button and with Escape', async () => {
		const { on_cancel } = setup();
		await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
		expect(on_cancel).toHaveBeenCalledTimes(1);
		await fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
		await waitFor(() => expect(on_cancel).toHaveBeenCalledTimes(2));
	});
});
