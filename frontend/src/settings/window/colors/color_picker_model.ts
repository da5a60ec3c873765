// The colour picker's own state (HSV with alpha) and the texts it shows. Pure; the components
// keep one of these and hand hex texts to their callbacks.

import {
	contrast_ratio,
	format_hex,
	format_hsl,
	format_oklch,
	hsv_to_rgb,
	parse_color,
	rgb_to_hsv,
	type Rgba
} from '../../../theme/color';

export interface PickerColor {
	/** Degrees, 0 to 359. */
	hue: number;
	saturation: number;
	brightness: number;
	alpha: number;
}

export const COLOR_FORMATS = Object.freeze(['hex', 'hsl', 'oklch'] as const);
export type ColorFormat = (typeof COLOR_FORMATS)[number];

export const COLOR_FORMAT_LABELS: Readonly<Record<ColorFormat, string>> = Object.freeze({
	hex: 'HEX / RGB',
	hsl: 'HSL',
	oklch: 'OKLCH'
});

export function is_color_format(value: unknown): value is ColorFormat {
	return typeof value === 'string' && (COLOR_FORMATS as readonly string[]).includes(value);
}

export const MAX_HUE = 359;
export const HUE_STEP = 1 / 360;
export const ALPHA_STEP = 0.01;
/** Keyboard changes are committed once the keys have rested this long. */
export const KEY_COMMIT_DELAY_MS = 250;

export const NOT_A_COLOR_MESSAGE = 'Not a color. Use #RRGGBB, rgb(), hsl() or oklch().';

const UNPARSABLE_GREY: Readonly<Rgba> = Object.freeze({ r: 0.5, g: 0.5, b: 0.5, a: 1 });

export const clamp01 = (value: number): number => Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));

/**
 * The picker state of a colour. A grey has no hue of its own: it keeps `previous_hue`, so moving
 * the saturation of a grey up starts from the hue the user chose, not from red.
 */
export function picker_color_from_rgba(color: Rgba, previous_hue: number | null = null): PickerColor {
	const { h, s, v } = rgb_to_hsv(color);
	const hue = s === 0 && previous_hue !== null ? previous_hue : Math.min(MAX_HUE, h);
	return { hue, saturation: s, brightness: v, alpha: clamp01(color.a) };
}

/** An unparsable text counts as an opaque mid grey. */
export function picker_color_from_text(text: string, previous_hue: number | null = null): PickerColor {
	return picker_color_from_rgba(parse_color(text) ?? UNPARSABLE_GREY, previous_hue);
}

export function picker_rgba(color: PickerColor, with_alpha: boolean): Rgba {
	return hsv_to_rgb({ h: color.hue, s: color.saturation, v: color.brightness }, with_alpha ? color.alpha : 1);
}

/** The text every callback receives: upper-case hex, the alpha pair only when translucent. */
export function picker_hex(color: PickerColor, with_alpha: boolean): string {
	return format_hex(picker_rgba(color, with_alpha));
}

export function format_color(color: Rgba, format: ColorFormat): string {
	if (format === 'hsl') return format_hsl(color);
	if (format === 'oklch') return format_oklch(color);
	return format_hex(color);
}

/** The same colour written in the chosen format; a text that is no colour is shown as it is. */
export function format_color_text(text: string, format: ColorFormat): string {
	const color = parse_color(text);
	return color === null ? text : format_color(color, format);
}

/** The hex form of a text, for comparing colours written differently ("#abc" and "#AABBCC"). */
export function hex_of(text: string): string | null {
	const color = parse_color(text);
	return color === null ? null : format_hex(color);
}

export function hue_from_position(position: number): number {
	return Math.min(MAX_HUE, clamp01(position) * 360);
}

export function hue_position(hue: number): number {
	return clamp01(hue / 360);
}

/** A slider key: right and up add the step, left and down take it away, Shift makes it ten times. */
export function slider_key_delta(key: string, shift: boolean, step: number): number | null {
	const size = shift ? step * 10 : step;
	if (key === 'ArrowRight' || key === 'ArrowUp') return size;
	if (key === 'ArrowLeft' || key === 'ArrowDown') return -size;
	return null;
}

/** An area key: left and right move the saturation, down and up the brightness. */
export function area_key_delta(key: string, shift: boolean): { saturation: number; brightness: number } | null {
	const size = shift ? 0.1 : 0.01;
	if (key === 'ArrowRight') return { saturation: size, brightness: 0 };
	if (key === 'ArrowLeft') return { saturation: -size, brightness: 0 };
	if (key === 'ArrowUp') return { saturation: 0, brightness: size };
	if (key === 'ArrowDown') return { saturation: 0, brightness: -size };
	return null;
}

export const percent = (value: number): number => Math.round(clamp01(value) * 100);

export function area_value_text(saturation: number, brightness: number): string {
	return `Saturation ${percent(saturation)}%, Brightness ${percent(brightness)}%`;
}

export function area_readout(saturation: number, brightness: number): string {
	return `S: ${percent(saturation)}% · B: ${percent(brightness)}%`;
}

/** Buttons and focus rings need this contrast against the background to stay visible. */
export const MIN_ACCENT_CONTRAST = 3;

/**
 * The warning under the accent tool, or null when the contrast is enough or either colour does
 * not parse.
 */
export function accent_contrast_warning(accent: string, background: string): string | null {
	const foreground = parse_color(accent);
	const backdrop = parse_color(background);
	if (foreground === null || backdrop === null) return null;
	const ratio = contrast_ratio(foreground, { ...backdrop, a: 1 });
	if (ratio >= MIN_ACCENT_CONTRAST) return null;
	// Rounded down: a ratio just under the need must not read as "3.0:1".
	const shown = (Math.floor(ratio * 10) / 10).toFixed(1);
	return `This accent stands ${shown}:1 against the background. Buttons and focus rings need 3:1 to stay visible.`;
}
