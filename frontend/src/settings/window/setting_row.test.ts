import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { find_settings_entry, type SettingsEntry } from '../settings_catalogue';
import { install_layout_stubs } from '../../testing/dom';
import SettingRow from './setting_row.svelte';

beforeAll(() => install_layout_stubs());

const entry = (id: string) => find_settings_entry(id) as SettingsEntry;

function show(id: string, value: unknown, default_value: unknown, extra: Record<string, unknown> = {}) {
	const on_preview = vi.fn();
	const on_commit = vi.fn();
	const view = render(SettingRow, {
		props: { entry: entry(id), value, default_value, on_preview, on_commit, ...extra }
	});
	const row = view.container.querySelector(`[data-entry-id="${id}"]`) as HTMLElement;
	return { on_preview, on_commit, row, ...view };
}

// Hidden from assistive technology while there is nothing to reset, so found by its label.
const reset_button = (label: string) =>
	document.querySelector(`button[aria-label="Reset ${label} to its default"]`) as HTMLButtonElement;

describe('SettingRow', { timeout: 20_000 }, () => {
	afterEach(() => {
		document.body.innerHTML = '';
	});

	it('commits each kind of control with the value it stands for', async () => {
		const cases: { id: string; value: unknown; act: () => Promise<unknown>; committed: unknown }[] = [
			{
				id: 'files.autosave_enabled',
				value: true,
				act: () => fireEvent.click(screen.getByRole('switch', { name: 'Autosave' })),
				committed: false
			},
			{
				id: 'typography.content_spacing',
				value: 'normal',
				act: () => fireEvent.click(screen.getByRole('radio', { name: 'Spacious' })),
				committed: 'spacious'
			},
			{
				id: 'files.attachment_folder',
				value: '.assets',
				act: async () => {
					const field = screen.getByRole('textbox', { name: 'Attachment Folder' });
					await fireEvent.input(field, { target: { value: '  media  ' } });
					await fireEvent.keyDown(field, { key: 'Enter' });
				},
				committed: 'media'
			}
		];
		for (const c of cases) {
			const { on_commit, unmount } = show(c.id, c.value, c.value);
			await c.act();
			expect(on_commit, c.id).toHaveBeenCalledWith(c.committed);
			unmount();
		}
	});

	it('chooses a select option by its own value, so numbers stay numbers', async () => {
		const { on_commit } = show('appearance.zoom_percent', 100, 100);
		const trigger = screen.getByRole('combobox', { name: 'Zoom' });
		expect(trigger).toHaveTextContent('100%');
		await fireEvent.pointerDown(trigger, { button: 0, pointerType: 'mouse' });
		await fireEvent.pointerUp(trigger, { button: 0, pointerType: 'mouse' });
		const option = await screen.findByRole('option', { name: '125%' });
		await fireEvent.pointerDown(option, { button: 0, pointerType: 'mouse' });
		await fireEvent.pointerUp(option, { button: 0, pointerType: 'mouse' });
		expect(on_commit).toHaveBeenCalledWith(125);
	});

	it('shows a slider at its minimum when the value is missing, and a key step previews and commits', async () => {
		const { on_preview, on_commit } = show('typography.font_size', undefined, 1);
		const thumb = screen.getByRole('slider', { name: 'Font Size' });
		expect(thumb).toHaveAttribute('aria-valuenow', '0.875');
		expect(thumb).toHaveAttribute('aria-valuetext', '0.875rem');
		expect(document.querySelector('.SettingRow__readout')).toHaveTextContent('0.875rem');
		await fireEvent.keyDown(thumb, { key: 'ArrowRight' });
		expect(on_preview).toHaveBeenLastCalledWith(0.9375);
		expect(on_commit).toHaveBeenLastCalledWith(0.9375);
		expect(thumb).toHaveAttribute('aria-valuetext', '0.9375rem');
	});

	it('restores a typed draft on Escape and commits nothing for unchanged text', async () => {
		const { on_commit } = show('files.attachment_folder', 'media', '.assets');
		const field = screen.getByRole('textbox', { name: 'Attachment Folder' }) as HTMLInputElement;
		await fireEvent.input(field, { target: { value: 'elsewhere' } });
		await fireEvent.keyDown(field, { key: 'Escape' });
		expect(field.value).toBe('media');
		await fireEvent.input(field, { target: { value: ' media ' } });
		await fireEvent.blur(field);
		expect(on_commit).not.toHaveBeenCalled();
	});

	it('offers the reset only while the value differs from the default and the row is enabled', async () => {
		const changed = show('typography.content_spacing', 'compact', 'normal');
		const button = reset_button('Content Spacing');
		expect(button).not.toHaveAttribute('aria-hidden');
		expect(button).toHaveAttribute('title', 'Reset to default');
		await fireEvent.click(button);
		expect(changed.on_commit).toHaveBeenCalledWith('normal');
		changed.unmount();

		show('typography.content_spacing', 'normal', 'normal');
		expect(reset_button('Content Spacing')).toHaveAttribute('tabindex', '-1');
		expect(reset_button('Content Spacing')).toHaveAttribute('aria-hidden', 'true');
	});

	it('disables every control of a disabled row and marks the row', async () => {
		const { row, on_commit } = show('files.autosave_enabled', true, false, { disabled: true });
		expect(row).toHaveClass('SettingRow--disabled');
		const toggle = screen.getByRole('switch', { name: 'Autosave' });
		expect(toggle).toBeDisabled();
		await fireEvent.click(toggle);
		expect(on_commit).not.toHaveBeenCalled();
		expect(reset_button('Autosave')).toHaveAttribute('aria-hidden', 'true');
	});

	it('shows a Vault tag for vault settings and the description only inline', () => {
		const inline = show('files.attachment_folder', '.assets', '.assets');
		expect(inline.row.querySelector('.SettingRow__tag')).toHaveTextContent('Vault');
		expect(inline.row.querySelector('.SettingRow__description')).not.toBeNull();
		inline.unmount();
		const stacked = show('typography.font_size', 1, 1, { layout: 'stacked' });
		expect(stacked.row).toHaveClass('SettingRow--stacked');
		expect(stacked.row.querySelector('.SettingRow__description')).toBeNull();
	});
});
