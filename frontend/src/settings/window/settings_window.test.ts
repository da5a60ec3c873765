import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../../core/action_ids';
import { install_layout_stubs, install_match_media, warm_up } from '../../testing/dom';
import { settings_window_fixture, type SettingsWindowFixture } from '../../testing/settings_window_fixture';
import WithSettingsContext from '../../testing/with_settings_context.svelte';
import SettingsWindow from './settings_window.svelte';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn(), info: vi.fn() } }));

beforeAll(async () => {
	install_layout_stubs();
	install_match_media();
	// The first window, search and dialog of the file compile most of what every test runs.
	await warm_up(async () => {
		await open_window();
		await fireEvent.input(search_field(), { target: { value: 'font' } });
		await fireEvent.keyDown(search_field(), { key: 'Escape' });
		await fireEvent.click(screen.getByRole('button', { name: 'Reset Appearance to defaults' }));
		await screen.findByRole('alertdialog');
		fixture.destroy();
	});
}, 60_000);

const WORK = { id: 'vault-work', name: 'Work' };

let fixture: SettingsWindowFixture;

async function open_window(input: Parameters<typeof settings_window_fixture>[0] = {}) {
	fixture = settings_window_fixture(input);
	render(WithSettingsContext, { props: { app: fixture.app, component: SettingsWindow } });
	await fixture.run(ACTION_IDS.settings_window_mounted);
	return fixture;
}

const search_field = () => screen.getByRole('searchbox', { name: 'Search settings' }) as HTMLInputElement;
const crumb = () => document.querySelector('[aria-current="page"]')?.textContent;
const options = () => screen.queryAllByRole('option');
const selected_option = () => options().find((option) => option.getAttribute('aria-selected') === 'true');

// A whole window per test: on a busy machine one takes seconds.
describe('SettingsWindow', { timeout: 20_000 }, () => {
	afterEach(() => {
		fixture?.destroy();
		document.body.innerHTML = '';
	});

	it('searches every tab, moves through the results by key and opens one at its setting', async () => {
		await open_window();
		await fireEvent.input(search_field(), { target: { value: 'font' } });
		expect(crumb()).toBe('Search');
		const tabs = screen.getAllByRole('tab');
		expect(tabs.map((tab) => tab.getAttribute('aria-selected'))).toEqual(['false', 'false', 'false', 'false', 'false']);
		expect(screen.getByRole('button', { name: 'Reset Appearance to defaults' })).toBeDisabled();
		const results = screen.getByRole('listbox', { name: 'Search results' });
		const groups = within(results)
			.getAllByRole('group')
			.map((group) => group.getAttribute('aria-label'));
		expect(groups).toEqual(expect.arrayContaining(['Typography', 'Syntax & Code']));
		expect(selected_option()?.dataset.resultIndex).toBe('0');

		await fireEvent.keyDown(search_field(), { key: 'ArrowDown' });
		const second = selected_option() as HTMLElement;
		expect(second.dataset.resultIndex).toBe('1');
		expect(second).toHaveClass('SettingsSearchResults__item--selected');
		const label = second.querySelector('.SettingsSearchResults__label')?.textContent?.trim();

		await fireEvent.keyDown(search_field(), { key: 'Enter' });
		expect(search_field().value).toBe('');
		expect(screen.getByRole('tabpanel')).toBeTruthy();
		const { settings_window } = fixture.app.stores;
		const highlighted = settings_window.highlight?.entry_id as string;
		await waitFor(() =>
			expect(document.querySelector(`[data-entry-id="${highlighted}"]`)).toHaveAttribute('data-highlighted')
		);
		expect(document.querySelector('[data-highlighted]')?.textContent).toContain(label);
	});

	it('says when nothing matches, and Escape clears the search but not an empty field', async () => {
		await open_window();
		await fireEvent.input(search_field(), { target: { value: 'qqzzxx' } });
		expect(screen.getByText('No settings match “qqzzxx”')).toBeTruthy();
		await fireEvent.keyDown(search_field(), { key: 'Escape' });
		expect(search_field().value).toBe('');
		expect(crumb()).toBe('Appearance');
		await fireEvent.keyDown(search_field(), { key: 'Escape' });
		expect(crumb()).toBe('Appearance');
	});

	it('goes to a tab with the command key and a digit, and to the search field with K', async () => {
		await open_window();
		const cases: [string, string][] = [
			['2', 'Typography'],
			['5', 'Hotkeys'],
			['4', 'Files'],
			['1', 'Appearance']
		];
		for (const [key, label] of cases) {
			await fireEvent.keyDown(window, { key, ctrlKey: true });
			expect(crumb()).toBe(label);
			expect(screen.getByRole('tab', { selected: true })).toHaveTextContent(label);
		}
		await fireEvent.keyDown(window, { key: '3', ctrlKey: true, altKey: true });
		expect(crumb()).toBe('Appearance');
		await fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
		expect(document.activeElement).toBe(search_field());
	});

	it('names the chosen vault before resetting the Files tab, and resets it on confirmation', async () => {
		await open_window({
			vaults: [WORK],
			global: { autosave_delay_ms: 4000 },
			vault_settings: { [WORK.id]: { attachment_folder: 'media' } },
			target: { tab: 'files', entry_id: null, vault_id: WORK.id, root_kind: 'vault' }
		});
		await fireEvent.click(screen.getByRole('button', { name: 'Reset Files to defaults' }));
		const dialog = await screen.findByRole('alertdialog');
		expect(within(dialog).getByText('Reset Files to defaults?')).toBeTruthy();
		expect(dialog).toHaveTextContent(
			'Autosave, startup and window settings return to their defaults, and so do the settings of the vault Work. Other vaults keep theirs. Every window changes at once, and this cannot be undone.'
		);
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Reset' }));
		await waitFor(() => expect(fixture.vault_settings[WORK.id].attachment_folder).toBe('.assets'));
		expect(fixture.global.autosave_delay_ms).toBe(2000);
		expect(fixture.app.stores.settings_window.confirmation).toBeNull();
	});

	it('opened from a folder says so and leaves every vault setting disabled', async () => {
		await open_window({ vaults: [WORK], target: { tab: 'files', entry_id: null, vault_id: 'f', root_kind: 'folder' } });
		expect(
			screen.getByText('This window shows a folder, not a vault. Choose a vault to change its settings.')
		).toBeTruthy();
		expect(screen.getByRole('combobox', { name: 'Vault' })).toHaveTextContent('Choose a vault');
		const vault_row = document.querySelector('[data-entry-id="files.attachment_folder"]') as HTMLElement;
		expect(vault_row).toHaveClass('SettingRow--disabled');
		expect(within(vault_row).getByRole('textbox')).toBeDisabled();
		const global_row = document.querySelector('[data-entry-id="files.autosave_enabled"]') as HTMLElement;
		expect(global_row).not.toHaveClass('SettingRow--disabled');
	});

	it('lays a two-column section out with its first row across and the others stacked', async () => {
		await open_window({ target: { tab: 'typography', entry_id: null, vault_id: null, root_kind: null } });
		const section = screen.getByRole('region', { name: 'Headings' });
		const rows = [...section.querySelectorAll<HTMLElement>('.SettingRow')];
		expect(rows.length).toBeGreaterThan(2);
		expect(rows[0].parentElement).toHaveClass('SettingsRows__cell--wide');
		expect(rows[0]).not.toHaveClass('SettingRow--stacked');
		expect(rows.slice(1).every((row) => row.classList.contains('SettingRow--stacked'))).toBe(true);
		expect(screen.getByRole('img', { name: 'Typography preview' })).toBeTruthy();
	});

	it('changes a setting from its row and stores it', async () => {
		await open_window({
			target: { tab: 'files', entry_id: 'files.confirm_window_close', vault_id: null, root_kind: null }
		});
		const toggle = screen.getByRole('switch', { name: 'Confirm Before Closing a Window' });
		await fireEvent.click(toggle);
		await waitFor(() => expect(fixture.global.confirm_window_close).toBe(true));
		expect(fixture.app.stores.settings.global.confirm_window_close).toBe(true);
	});

	it('mounts the real controls: theme cards, and the key recorder that keeps the zoom keys while it is open', async () => {
		await open_window({ global: { zoom_percent: 100 } });
		const themes = screen.getByRole('radiogroup', { name: 'Themes' });
		await fireEvent.click(
			within(themes)
				.getAllByRole('radio')
				.find((radio) => radio.getAttribute('aria-label')?.startsWith('Nordic')) as HTMLElement
		);
		await waitFor(() => expect(fixture.global.active_theme_id).toBe('nordic'));

		await fireEvent.keyDown(window, { key: '5', ctrlKey: true });
		await fireEvent.click(screen.getByRole('button', { name: 'Change the shortcut of Open Settings' }));
		expect(await screen.findByRole('dialog', { name: 'Edit Hotkey' })).toBeTruthy();
		await fireEvent.keyDown(window, { key: '=', ctrlKey: true });
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(
			fixture.commands('set_settings').filter((call) => 'zoom_percent' in (call.payload as { entries: object }).entries)
		).toEqual([]);
	});
});
