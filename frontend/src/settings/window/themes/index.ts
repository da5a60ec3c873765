export { default as AppearanceModeSwitch } from './appearance_mode_switch.svelte';
export { default as ThemeCardPreview } from './theme_card_preview.svelte';
export { default as ThemeCards } from './theme_cards.svelte';
