export { default as Button, default as Root } from './button.svelte';
export { button_variants, type ButtonSize, type ButtonVariant } from './button_variants';
