/** The card in the tab order: the last focused one, else the active one, else the first. */
export function tab_stop_id(ids: readonly string[], last_focused: string | null, active_id: string): string | null {
	if (last_focused !== null && ids.includes(last_focused)) return last_focused;
	if (ids.includes(active_id)) return active_id;
	return ids[0] ?? null;
}

/** Where a key moves the focus among the cards, wrapping round; null for other keys. */
export function card_key_target(key: string, index: number, count: number): number | null {
	if (count === 0) return null;
	if (key === 'ArrowRight' || key === 'ArrowDown') return (index + 1) % count;
	if (key === 'ArrowLeft' || key === 'ArrowUp') return (index - 1 + count) % count;
	if (key === 'Home') return 0;
	if (key === 'End') return count - 1;
	return null;
}

/** The card's accessible name: its name, "custom theme" for the user's own, its description. */
export function theme_card_name(name: string, is_builtin: boolean, description: string): string {
	return [name, is_builtin ? '' : 'custom theme', description].filter((part) => part !== '').join(', ');
}
