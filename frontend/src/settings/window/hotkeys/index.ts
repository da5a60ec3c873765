export { default as HotkeyKeyList } from './hotkey_key_list.svelte';
export { default as HotkeyRecorder } from './hotkey_recorder.svelte';
export { default as HotkeysPanel } from './hotkeys_panel.svelte';
export * from './hotkey_checks';
export * from './hotkey_editor_actions';
export * from './hotkey_recorder_store.svelte';
export * from './hotkey_recorder_wiring';
export * from './hotkey_rows';
