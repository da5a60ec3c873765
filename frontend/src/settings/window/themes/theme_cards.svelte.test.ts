import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { THEME_PRESETS, empty_theme_variant, type Theme } from '../../../theme/theme_model';
import AppearanceModeSwitch from './appearance_mode_switch.svelte';
import ThemeCardPreview from './theme_card_preview.svelte';
import ThemeCards from './theme_cards.svelte';

const custom: Theme = {
	id: 'mine',
	name: 'Paper Clean (custom)',
	description: '',
	preset_id: 'paper',
	is_builtin: false,
	light: { ...empty_theme_variant(), accent_color: '#3366CC', heading_1_color: '#AA0000' },
	dark: empty_theme_variant()
};
const themes = [...THEME_PRESETS, custom];

function setup(props: Partial<Record<string, unknown>> = {}) {
	const callbacks = { on_activate: vi.fn(), on_rename: vi.fn(), on_duplicate: vi.fn(), on_delete: vi.fn() };
	const view = render(ThemeCards, { props: { themes, active_id: 'nordic', scheme: 'light', ...callbacks, ...props } });
	return { ...view, ...callbacks };
}

const cards = () => screen.getAllByRole('radio');

async function open_menu(name: string) {
	const trigger = screen.getByRole('button', { name: `${name} actions` });
	await fireEvent.pointerDown(trigger, { button: 0, pointerType: 'mouse' });
	await fireEvent.pointerUp(trigger, { button: 0, pointerType: 'mouse' });
	return screen.findByRole('menu');
}

describe('ThemeCards', () => {
	it('names each card and checks the active one', () => {
		setup();
		expect(screen.getByRole('radiogroup', { name: 'Themes' })).toHaveAttribute('data-entry-id', 'appearance.theme');
		expect(cards().map((card) => card.getAttribute('aria-label'))).toEqual([
			'Obsidian, Deep Violet Glow',
			'Solarized, Cyan & Amber',
			'Nordic, Arctic Glacial',
			'Paper Clean, Warm Minimal',
			'Paper Clean (custom), custom theme'
		]);
		expect(cards().map((card) => card.getAttribute('aria-checked'))).toEqual([
			'false',
			'false',
			'true',
			'false',
			'false'
		]);
		expect(screen.getByText('Custom')).toBeInTheDocument();
	});

	it('keeps one card in the tab order and moves the focus with the keys, wrapping round, without activating', async () => {
		const { on_activate } = setup();
		const tab_stops = () => cards().filter((card) => card.tabIndex === 0);
		expect(tab_stops()).toEqual([cards()[2]]);
		cards()[2].focus();
		for (const [key, expected] of [
			['ArrowRight', 3],
			['ArrowDown', 4],
			['ArrowRight', 0],
			['ArrowLeft', 4],
			['Home', 0],
			['ArrowUp', 4],
			['End', 4]
		] as const) {
			await fireEvent.keyDown(document.activeElement as HTMLElement, { key });
			expect(document.activeElement).toBe(cards()[expected]);
		}
		expect(tab_stops()).toEqual([cards()[4]]);
		expect(on_activate).not.toHaveBeenCalled();
		await fireEvent.click(cards()[1]);
		expect(on_activate).toHaveBeenCalledExactlyOnceWith('solarized');
	});

	it('puts the first card in the tab order when the active id names none', () => {
		setup({ active_id: 'gone' });
		expect(cards().filter((card) => card.tabIndex === 0)).toEqual([cards()[0]]);
	});

	it('offers only "Duplicate" for a built-in theme', async () => {
		const { on_duplicate } = setup();
		const menu = await open_menu('Nordic');
		expect([...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent?.trim())).toEqual([
			'Duplicate'
		]);
		await fireEvent.click(screen.getByRole('menuitem', { name: 'Duplicate' }));
		expect(on_duplicate).toHaveBeenCalledExactlyOnceWith('nordic');
	});

	it('deletes a custom theme through its menu', async () => {
		const { on_delete } = setup();
		await open_menu('Paper Clean (custom)');
		await fireEvent.click(screen.getByRole('menuitem', { name: 'Delete…' }));
		expect(on_delete).toHaveBeenCalledExactlyOnceWith(custom);
	});

	it.each([
		['  Evening  ', 'Enter', [['mine', 'Evening']]],
		['   ', 'Enter', []],
		['Evening', 'Escape', []],
		['Paper Clean (custom)', 'Enter', []]
	])('renames to %j with %s: %j', async (typed, key, calls) => {
		const outer = vi.fn();
		const { on_rename } = setup();
		document.addEventListener('keydown', outer);
		await open_menu('Paper Clean (custom)');
		await fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
		const field = (await screen.findByRole('textbox', { name: 'Theme name' })) as HTMLInputElement;
		await waitFor(() => expect(document.activeElement).toBe(field));
		expect(field.value).toBe('Paper Clean (custom)');
		expect([field.selectionStart, field.selectionEnd]).toEqual([0, field.value.length]);
		await fireEvent.input(field, { target: { value: typed } });
		await fireEvent.keyDown(field, { key: 'ArrowLeft' });
		await fireEvent.keyDown(field, { key });
		document.removeEventListener('keydown', outer);
		expect(outer).not.toHaveBeenCalled();
		expect(on_rename.mock.calls).toEqual(calls);
		expect(screen.queryByRole('textbox', { name: 'Theme name' })).toBeNull();
	});

	it('commits a rename when the field loses the focus', async () => {
		const { on_rename } = setup();
		await open_menu('Paper Clean (custom)');
		await fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
		const field = await screen.findByRole('textbox', { name: 'Theme name' });
		await fireEvent.input(field, { target: { value: 'Dusk' } });
		await fireEvent.blur(field);
		expect(on_rename).toHaveBeenCalledExactlyOnceWith('mine', 'Dusk');
	});
});

describe('ThemeCardPreview', () => {
	it('carries the theme preset, the scheme and the variant colours, and drops those no longer given', async () => {
		const { container, rerender } = render(ThemeCardPreview, { props: { theme: custom, scheme: 'light' } });
		const preview = container.querySelector('.ThemeCardPreview') as HTMLElement;
		expect(preview).toHaveAttribute('aria-hidden', 'true');
		expect(preview).toHaveAttribute('data-theme-preset', 'paper');
		expect(preview).toHaveAttribute('data-color-scheme', 'light');
		expect(preview.style.getPropertyValue('--editor-heading-1-color')).toBe('#AA0000');
		expect(preview.style.getPropertyValue('--accent-hue')).not.toBe('');
		await rerender({ theme: { ...custom, light: { ...custom.light, heading_1_color: null } } });
		expect(preview.style.getPropertyValue('--editor-heading-1-color')).toBe('');
		expect(preview.style.getPropertyValue('--accent-hue')).not.toBe('');
		await rerender({ scheme: 'dark' });
		expect(preview).toHaveAttribute('data-color-scheme', 'dark');
		expect(preview.style.getPropertyValue('--accent-hue')).toBe('');
	});
});

describe('AppearanceModeSwitch', () => {
	it('passes on a new mode only', async () => {
		const on_change = vi.fn();
		render(AppearanceModeSwitch, { props: { mode: 'system', on_change } });
		expect(screen.getByRole('group', { name: 'Appearance' })).toHaveAttribute(
			'data-entry-id',
			'appearance.appearance_mode'
		);
		await fireEvent.click(screen.getByRole('radio', { name: 'System' }));
		expect(on_change).not.toHaveBeenCalled();
		await fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
		expect(on_change).toHaveBeenCalledExactlyOnceWith('dark');
		expect(screen.getByRole('radio', { name: 'System' })).toHaveAttribute('aria-checked', 'true');
	});
});
