import { describe, expect, it } from 'vitest';
import { parse_open_target, parse_setting_patch, parse_settings_change, tab_defaults } from './settings_payloads';

describe('settings payloads', () => {
	it.each([
		[
			{ key: 'font_size', value: 3 },
			{ scope: 'global', patch: { font_size: 1.25 } }
		],
		[
			{ key: 'attachment_folder', value: ' ' },
			{ scope: 'vault', patch: { attachment_folder: '.assets' } }
		],
		[{ key: 'user_themes', value: [] }, null],
		[{ value: 1 }, null],
		['font_size', null]
	])('reads the patch %j', (payload, expected) => {
		expect(parse_setting_patch(payload)).toEqual(expected);
	});

	it.each([
		[
			{ scope: 'vault', vault_id: 'v1', keys: ['a', 2, 'b'], origin: 'main' },
			{ scope: 'vault', vault_id: 'v1', keys: ['a', 'b'], origin: 'main' }
		],
		[
			{ scope: 'global', vault_id: 7, keys: [], origin: 'w1' },
			{ scope: 'global', vault_id: null, keys: [], origin: 'w1' }
		],
		[{ scope: 'Global', keys: [], origin: 'w1' }, null],
		[{ scope: 'global', keys: 'a', origin: 'w1' }, null],
		[{ scope: 'global', keys: [] }, null],
		[['global'], null]
	])('reads the change %j', (payload, expected) => {
		expect(parse_settings_change(payload)).toEqual(expected);
	});

	it.each([
		['typography', { tab: 'typography', entry_id: null }],
		[
			{ tab: 'files', entry_id: 'files.log_file' },
			{ tab: 'files', entry_id: 'files.log_file' }
		],
		[{ tab: 3 }, { tab: null, entry_id: null }],
		[undefined, { tab: null, entry_id: null }]
	])('reads the open target %j', (payload, expected) => {
		expect(parse_open_target(payload)).toEqual(expected);
	});

	it('gives the defaults of the keys each tab resets', () => {
		expect(tab_defaults('appearance')).toEqual({
			global: { appearance_mode: 'system', zoom_percent: 100, glass_blur_px: 24 },
			vault: {}
		});
		expect(Object.keys(tab_defaults('typography').global)).toHaveLength(18);
		expect(Object.keys(tab_defaults('syntax').global)).toEqual([
			'bullet_list_marker',
			'font_family_mono',
			'code_block_style',
			'code_block_radius'
		]);
		expect(tab_defaults('files').vault).toEqual({
			store_attachments_with_note: false,
			attachment_folder: '.assets',
			show_hidden_files: false,
			show_non_markdown_folders: false
		});
		expect(tab_defaults('hotkeys')).toEqual({ global: {}, vault: {} });
	});
});
