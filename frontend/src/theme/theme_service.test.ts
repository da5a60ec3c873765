import { beforeEach, describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import { FakeSettingsPort } from '../testing/fake_settings_port';
import { THEME_PRESETS, empty_theme_variant, type Theme } from './theme_model';
import type { ThemeProbePort } from './theme_ports';
import { ThemeService } from './theme_service';

const custom_record = (id: string, name = `Theme ${id}`) => ({
	id,
	name,
	description: '',
	preset_id: 'obsidian',
	is_builtin: false,
	light: { link_color: '#ff0000' },
	dark: {}
});

function service_over(port: FakeSettingsPort, probe: ThemeProbePort = { read_colors: () => new Map() }) {
	const op_store = new OpStore();
	const service = new ThemeService(
		port,
		{ current: () => 'dark', subscribe: () => () => {} },
		probe,
		op_store,
		() => 42
	);
	return { service, op_store };
}

let console_error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

const logged = (text: string) => vi.waitFor(() => expect(console_error.mock.calls.flat().join('\n')).toContain(text));

describe('load_themes', () => {
	it.each([
		['nothing stored', {}, [], 'paper', null],
		[
			'custom themes that do not all qualify',
			{ user_themes: [custom_record('a'), { id: 'paper' }, 7] },
			['a'],
			'paper',
			null
		],
		['user_themes that are no list', { user_themes: { a: custom_record('a') } }, [], 'paper', null],
		['an unknown active id', { active_theme_id: 'gone' }, [], 'gone', null],
		['an empty active id', { active_theme_id: '' }, [], 'paper', null],
		['an active id that is no text', { active_theme_id: 3 }, [], 'paper', null],
		['a legacy id and no appearance mode', { active_theme_id: 'nordic-dark' }, [], 'paper', 'dark'],
		[
			'a legacy id and a null appearance mode',
			{ active_theme_id: 'nordic-light', appearance_mode: null },
			[],
			'paper',
			'light'
		],
		[
			'a legacy id beside a stored appearance mode',
			{ active_theme_id: 'nordic-dark', appearance_mode: 'light' },
			[],
			'paper',
			null
		]
	])('with %s', async (_, stored, theme_ids, active_theme_id, legacy_mode) => {
		const port = new FakeSettingsPort(stored);
		const { service, op_store } = service_over(port);
		const loaded = await service.load_themes();
		expect(loaded.user_themes.map((theme) => theme.id)).toEqual(theme_ids);
		expect(loaded.active_theme_id).toBe(active_theme_id);
		expect(loaded.legacy_mode).toBe(legacy_mode);
		expect(op_store.get('theme.load').status).toBe('success');
		expect(port.writes).toEqual(
			legacy_mode === null ? [] : [{ active_theme_id: 'paper', appearance_mode: legacy_mode }]
		);
	});

	it('keeps the legacy mode when its rewrite fails, and says so', async () => {
		const port = new FakeSettingsPort({ active_theme_id: 'nordic-dark' });
		port.fail_writes = 'disk full';
		const { service } = service_over(port);
		expect(await service.load_themes()).toEqual({ user_themes: [], active_theme_id: 'paper', legacy_mode: 'dark' });
		expect(port.stored.active_theme_id).toBe('nordic-dark');
		await logged('[theme_service] Rewriting the legacy theme failed disk full');
	});

	it('falls back to the built-in themes when the read fails', async () => {
		const port = new FakeSettingsPort({ user_themes: [custom_record('a')] });
		port.fail_reads = 'no back end';
		const { service, op_store } = service_over(port);
		expect(await service.load_themes()).toEqual({ user_themes: [], active_theme_id: 'paper', legacy_mode: null });
		expect(op_store.get('theme.load')).toMatchObject({ status: 'error', error: 'no back end' });
		await logged('[theme_service] Load themes failed no back end');
	});
});

describe('save_themes', () => {
	it('writes the patch in one command and reports a failure as a result', async () => {
		const port = new FakeSettingsPort();
		const { service } = service_over(port);
		expect(await service.save_themes({ active_theme_id: 'nordic', user_themes: [] })).toEqual({ status: 'success' });
		expect(port.writes).toEqual([{ active_theme_id: 'nordic', user_themes: [] }]);
		port.fail_writes = 'read-only';
		expect(await service.save_themes({ active_theme_id: 'paper' })).toEqual({ status: 'failed', error: 'read-only' });
		await logged('[theme_service] Save themes failed read-only');
	});
});

describe('resolving colours', () => {
	const theme: Theme = {
		...THEME_PRESETS[2],
		id: 'c',
		is_builtin: false,
		dark: { ...empty_theme_variant(), link_color: '#111111', accent_color: '#88C0D0' }
	};

	it('prefers the theme’s own colour and probes the rest with the theme’s overrides', async () => {
		const read_colors = vi.fn<ThemeProbePort['read_colors']>(
			() =>
				new Map([
					['--palette-1', '#88C0D0'],
					['--editor-text', '#D8DEE9'],
					['--caret-color', null]
				])
		);
		const { service } = service_over(new FakeSettingsPort(), { read_colors });
		expect(service.resolve_colors(theme, 'dark', ['link_color', 'editor_text_color', 'caret_color'])).toEqual({
			link_color: '#111111',
			editor_text_color: '#D8DEE9',
			caret_color: null
		});
		const [preset, scheme, names, overrides] = read_colors.mock.calls[0];
		expect([preset, scheme, names]).toEqual(['nordic', 'dark', ['--editor-text', '--caret-color']]);
		expect(overrides).toContainEqual(['--editor-link', '#111111']);
		expect(overrides).toContainEqual(['--accent-hue', '217.47']);
	});

	it('offers the palette slots that resolve, in order', async () => {
		const read_colors = vi.fn<ThemeProbePort['read_colors']>(
			(_preset, _scheme, names) => new Map(names.map((name, index) => [name, index === 2 ? null : `#00000${index}`]))
		);
		const { service } = service_over(new FakeSettingsPort(), { read_colors });
		expect(service.read_palette(theme, 'dark')).toEqual(['#000000', '#000001', '#000003', '#000004', '#000005']);
	});
});
