export { default as HotkeyKeys } from './hotkey_keys.svelte';
