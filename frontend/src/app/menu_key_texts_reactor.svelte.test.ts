import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { DEFAULT_HOTKEYS, merge_hotkey_overrides, type HotkeysConfig } from '../hotkeys';
import { menu_key_texts_reactor } from './menu_key_texts_reactor.svelte';

class Store {
	hotkeys_config = $state.raw<HotkeysConfig>({ bindings: [] });
}

let stop: (() => void) | undefined;
afterEach(() => stop?.());

describe('menu_key_texts_reactor', () => {
	it("shows each item's current binding once the bindings are known, and again when they change", () => {
		const store = new Store();
		const shown: Record<string, string | null>[] = [];
		stop = menu_key_texts_reactor({ settings_store: store, show: (texts) => shown.push({ ...texts }) });
		flushSync();
		expect(shown).toEqual([]);

		store.hotkeys_config = merge_hotkey_overrides(DEFAULT_HOTKEYS, []);
		flushSync();
		expect(shown).toHaveLength(1);
		expect(shown[0]).toMatchObject({
			'fennowick.settings': 'CmdOrCtrl+,',
			'fennowick.new_file': 'CmdOrCtrl+N',
			'fennowick.new_window': 'CmdOrCtrl+Shift+N',
			// The page's print key here, not the one other desktops use.
			'fennowick.print': 'Alt+Shift+P',
			'fennowick.export_pdf': null,
			'fennowick.zoom_in': 'CmdOrCtrl+='
		});

		// The same texts again are not sent; a rebinding and an unbinding are.
		store.hotkeys_config = merge_hotkey_overrides(DEFAULT_HOTKEYS, []);
		flushSync();
		expect(shown).toHaveLength(1);
		store.hotkeys_config = merge_hotkey_overrides(DEFAULT_HOTKEYS, [
			{ action_id: 'app.new_file', keys: ['CmdOrCtrl+Shift+M'] },
			{ action_id: 'zoom.in', keys: [] }
		]);
		flushSync();
		expect(shown).toHaveLength(2);
		expect(shown[1]).toMatchObject({ 'fennowick.new_file': 'CmdOrCtrl+Shift+M', 'fennowick.zoom_in': null });
	});
});
