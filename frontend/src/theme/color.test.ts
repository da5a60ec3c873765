// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	contrast_ratio,
	format_hex,
	format_hsl,
	format_oklch,
	hsl_to_rgb,
	hsv_to_rgb,
	normalize_color,
	oklch_to_rgb,
	parse_color,
	pick_on_color,
	rgb_to_hsl,
	rgb_to_hsv,
	rgb_to_oklch,
	type Rgba
} from './color';

const rgba = (r: number, g: number, b: number, a = 1): Rgba => ({ r, g, b, a });
const parsed = (text: string) => {
	const color = parse_color(text);
	if (color === null) throw new Error(`not a colour: ${text}`);
	return color;
};
const inside_srgb = (color: Rgba) => [color.r, color.g, color.b].every((value) => value >= 0 && value <= 1);

describe('normalize_color', () => {
	it.each([
		['#F80', '#FF8800'],
		['f80', '#FF8800'],
		['#ff8800', '#FF8800'],
		['  #ff8800  ', '#FF8800'],
		['#FF880080', '#FF880080'],
		['#FF8800FF', '#FF8800'],
		['#f808', '#FF880088'],
		['fff', '#FFFFFF'],
		['rgb(255 0 0 / 50%)', '#FF000080'],
		['rgba(255, 0, 0, 0.5)', '#FF000080'],
		['rgb(100% 0% 0%)', '#FF0000'],
		['RGB(300 -5 0)', '#FF0000'],
		['rgb(255 0 0 / 2)', '#FF0000'],
		['rgb(51, 102, 153)', '#336699'],
		['hsl(120deg 100% 50%)', '#00FF00'],
		['hsl(120 100 50)', '#00FF00'],
		['hsl(0.5turn 100% 50%)', '#00FFFF'],
		['hsl(3.14159265rad 100% 50%)', '#00FFFF'],
		['hsl(200grad 100% 50%)', '#00FFFF'],
		['hsla(240, 100%, 50%, 25%)', '#0000FF40'],
		['oklch(1 0 0)', '#FFFFFF'],
		['oklch(100% 0 0)', '#FFFFFF'],
		['oklch(0 0 0)', '#000000'],
		['oklch(1.2 0.3 30)', '#FFFFFF'],
		['oklab(0.627955 0.224863 0.125846)', '#FF0000'],
		['oklab(100% 0% 0%)', '#FFFFFF'],
		['lab(100 0 0)', '#FFFFFF'],
		['lab(0% 0 0)', '#000000'],
		['lab(54.29 80.8 69.89)', '#FF0000'],
		['lch(54.29 106.84 40.86)', '#FF0000'],
		['color(srgb 1 0.5 0)', '#FF8000'],
		['color(srgb 100% 50% 0% / 0.5)', '#FF800080'],
		['color(display-p3 0 0 0)', '#000000'],
		['color(display-p3 1 1 1)', '#FFFFFF']
	])('%s gives %s', (text, expected) => {
		expect(normalize_color(text)).toBe(expected);
	});

	it.each([
		'',
		'   ',
		'red',
		'transparent',
		'rgb(1 2)',
		'rgb(255 0 0 0.5)',
		'rgb(1 2 3 / 4 / 5)',
		'rgb(1, 2)',
		'rgb(1, 2, 3, 4, 5)',
		'rgb(10deg 0 0)',
		'rgb(1 2 3 / 10deg)',
		'rgb(a b c)',
		'rgb(1 2 3 /)',
		'rgb(1. 2 3)',
		'foo(1 2 3)',
		'#12345',
		'#ggg',
		'color(rec2020 1 0 0)',
		'color(SRGB 1 0 0)',
		'color(srgb 1 0)',
		'color()',
		'oklch(50deg 0.1 30)',
		'lab(50 20deg 0)'
	])('%j is no colour', (text) => {
		expect(parse_color(text)).toBeNull();
	});

	it('reads what the web view computes in its own notations', () => {
		expect(normalize_color('rgb(124, 58, 237)')).toBe('#7C3AED');
		expect(normalize_color('rgba(0, 0, 0, 0)')).toBe('#00000000');
		expect(normalize_color('color(srgb 0.486275 0.227451 0.929412)')).toBe('#7C3AED');
		expect(normalize_color('oklch(0.5413 0.2466 293.01)')).toBe('#7C3AED');
		expect(normalize_color('rgb(1e2 0 0)')).toBe('#640000');
		expect(normalize_color('rgb(.5e2% 0 0)')).toBe('#800000');
	});
});

describe('gamut mapping', () => {
	it('keeps lightness and hue and reduces chroma of a colour outside sRGB', () => {
		const color = parsed('oklch(0.7 0.4 30)');
		expect(inside_srgb(color)).toBe(true);
		const back = rgb_to_oklch(color);
		expect(back.l).toBeCloseTo(0.7, 2);
		expect(back.h).toBeCloseTo(30, 0);
		expect(back.c).toBeLessThan(0.4);
		expect(back.c).toBeGreaterThan(0.1);
	});

	it('brings a display-p3 red into sRGB as a red', () => {
		const color = parsed('color(display-p3 1 0 0)');
		expect(inside_srgb(color)).toBe(true);
		expect(color.r).toBeGreaterThan(0.95);
		expect(Math.max(color.g, color.b)).toBeLessThan(0.3);
		// display-p3 red is oklch(0.6486 0.2995 28.96): chroma goes, lightness and hue stay.
		const back = rgb_to_oklch(color);
		expect(back.l).toBeCloseTo(0.6486, 2);
		expect(back.h).toBeCloseTo(28.96, 0);
	});

	it('maps out-of-range CIELAB and oklab colours too', () => {
		for (const text of ['lab(50 120 -120)', 'lch(60 150 140)', 'oklab(0.6 0.4 0)']) {
			expect(inside_srgb(parsed(text))).toBe(true);
		}
	});

	it('gives white and black at the lightness ends and clamps the alpha', () => {
		expect(oklch_to_rgb({ l: 1, c: 0.3, h: 30 }, 2)).toEqual(rgba(1, 1, 1, 1));
		expect(oklch_to_rgb({ l: 0, c: 0.3, h: 30 }, -1)).toEqual(rgba(0, 0, 0, 0));
	});
});

describe('conversions', () => {
	it.each([
		['#FF0000', { h: 0, s: 1, l: 0.5 }, { h: 0, s: 1, v: 1 }],
		['#00FF00', { h: 120, s: 1, l: 0.5 }, { h: 120, s: 1, v: 1 }],
		['#0000FF', { h: 240, s: 1, l: 0.5 }, { h: 240, s: 1, v: 1 }],
		['#FF00FF', { h: 300, s: 1, l: 0.5 }, { h: 300, s: 1, v: 1 }],
		['#808080', { h: 0, s: 0, l: 128 / 255 }, { h: 0, s: 0, v: 128 / 255 }],
		['#000000', { h: 0, s: 0, l: 0 }, { h: 0, s: 0, v: 0 }]
	])('%s in HSL and HSV and back', (hex, hsl, hsv) => {
		const color = parsed(hex);
		const got_hsl = rgb_to_hsl(color);
		const got_hsv = rgb_to_hsv(color);
		for (const key of ['h', 's', 'l'] as const) expect(got_hsl[key]).toBeCloseTo(hsl[key], 6);
		for (const key of ['h', 's', 'v'] as const) expect(got_hsv[key]).toBeCloseTo(hsv[key], 6);
		expect(format_hex(hsl_to_rgb(got_hsl))).toBe(hex);
		expect(format_hex(hsv_to_rgb(got_hsv))).toBe(hex);
	});

	it('takes hues outside 0..360 and clamps the alpha', () => {
		expect(format_hex(hsl_to_rgb({ h: -240, s: 1, l: 0.5 }, 0.5))).toBe('#00FF0080');
		expect(format_hex(hsv_to_rgb({ h: 480, s: 1, v: 1 }, 3))).toBe('#00FF00');
	});

	it('gives every grey the hue 0', () => {
		for (const hex of ['#FFFFFF', '#777777', '#000000']) expect(rgb_to_oklch(parsed(hex)).h).toBe(0);
	});
});

describe('formatting', () => {
	it.each([
		['#FFFFFF', 'hsl(0 0% 100%)', 'oklch(100% 0 0)'],
		['#000000', 'hsl(0 0% 0%)', 'oklch(0% 0 0)'],
		['#FF000080', 'hsl(0 100% 50% / 0.5)', 'oklch(62.8% 0.258 29.2 / 0.5)'],
		['#7C3AED', 'hsl(262 83% 58%)', 'oklch(54.1% 0.247 293)'],
		['#33669940', 'hsl(210 50% 40% / 0.25)', 'oklch(49.9% 0.099 250.4 / 0.25)']
	])('%s', (hex, hsl, oklch) => {
		const color = parsed(hex);
		expect(format_hex(color)).toBe(hex);
		expect(format_hsl(color)).toBe(hsl);
		expect(format_oklch(color)).toBe(oklch);
	});

	it('clamps channels and drops an alpha that rounds to opaque', () => {
		expect(format_hex(rgba(1.2, -0.1, 0.5, 0.999))).toBe('#FF0080');
	});
});

describe('contrast', () => {
	it.each([
		[rgba(0, 0, 0), rgba(1, 1, 1), 21],
		[rgba(1, 1, 1), rgba(1, 1, 1), 1],
		[parsed('#767676'), rgba(1, 1, 1), 4.54],
		// Half-transparent black over white shows as mid grey.
		[rgba(0, 0, 0, 0.5), rgba(1, 1, 1), 3.98]
	])('%o on %o', (foreground, background, ratio) => {
		expect(contrast_ratio(foreground, background)).toBeCloseTo(ratio, 2);
		expect(contrast_ratio(background, { ...foreground, a: 1 })).toBeGreaterThanOrEqual(1);
	});

	it('picks near-black on white, white on black, and white while near-black wins by at most 10 %', () => {
		expect(format_hex(pick_on_color(parsed('#FFFFFF')))).toBe('#0A0A0A');
		expect(format_hex(pick_on_color(parsed('#000000')))).toBe('#FFFFFF');
		// On this grey near-black reads about 3 % better than white.
		const grey = parsed('#7A7A7A');
		const white = contrast_ratio(rgba(1, 1, 1), grey);
		const black = contrast_ratio(rgba(0.04, 0.04, 0.04), grey);
		expect(black).toBeGreaterThan(white);
		expect(white).toBeGreaterThanOrEqual(0.9 * black);
		expect(format_hex(pick_on_color(grey))).toBe('#FFFFFF');
		expect(format_hex(pick_on_color(parsed('#999999')))).toBe('#0A0A0A');
	});
});
