import { tick } from 'svelte';

/**
 * Focuses and selects the field each time `shown` turns true. Keyed on `shown` alone, not on the
 * props: they change with every key typed, and selecting again would let the next key replace
 * what was typed.
 */
export function select_when_shown(shown: () => boolean, field: () => HTMLInputElement | null): void {
	const is_shown = $derived(shown());
	$effect(() => {
		if (!is_shown) return;
		const input = field();
		if (input === null) return;
		void tick().then(() => {
			input.focus();
			input.select();
		});
	});
}

/** Enter confirms the dialog when it may be confirmed, and goes no further. */
export function confirm_on_enter(event: KeyboardEvent, can_confirm: boolean, confirm: () => void): void {
	if (event.key !== 'Enter' || !can_confirm) return;
	event.preventDefault();
	event.stopPropagation();
	confirm();
}
