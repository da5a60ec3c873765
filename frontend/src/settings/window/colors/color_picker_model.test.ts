// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	accent_contrast_warning,
	area_key_delta,
	area_readout,
	area_value_text,
	format_color_text,
	hex_of,
	hue_from_position,
	is_color_format,
	picker_color_from_text,
	picker_hex,
	slider_key_delta
} from './color_picker_model';
import { color_sample_kind, heading_sample_size } from './color_sample_kinds';

describe('picker colour', () => {
	it.each([
		// text, alpha shown, hex the callbacks get
		['#0f0', false, '#00FF00'],
		['#abc', false, '#AABBCC'],
		['#11223380', true, '#11223380'],
		['#11223380', false, '#112233'],
		['rgb(255 0 0 / 50%)', true, '#FF000080'],
		['hsl(120 100% 25%)', false, '#008000'],
		['teal', false, '#808080'],
		['', true, '#808080']
	])('%s (alpha %s) is %s', (text, alpha, hex) => {
		expect(picker_hex(picker_color_from_text(text), alpha)).toBe(hex);
	});

	it('keeps the chosen hue for a grey, and takes the colour own hue otherwise', () => {
		expect(picker_color_from_text('#808080', 200).hue).toBe(200);
		expect(picker_color_from_text('#808080').hue).toBe(0);
		expect(picker_color_from_text('#00FF00', 200).hue).toBe(120);
	});

	it('caps the hue at 359 and reads positions outside the track as its ends', () => {
		expect(hue_from_position(1)).toBe(359);
		expect(hue_from_position(0.5)).toBe(180);
		expect(hue_from_position(-0.2)).toBe(0);
		expect(hue_from_position(7)).toBe(359);
	});
});

describe('texts', () => {
	it.each([
		['#FF0000', 'hex', '#FF0000'],
		['#ff000080', 'hex', '#FF000080'],
		['#FF0000', 'hsl', 'hsl(0 100% 50%)'],
		['#FF000080', 'hsl', 'hsl(0 100% 50% / 0.5)'],
		['#FF0000', 'oklch', 'oklch(62.8% 0.258 29.2)'],
		['#808080', 'oklch', 'oklch(60% 0 0)'],
		['teal', 'hsl', 'teal']
	] as const)('%s in %s is %s', (text, format, shown) => {
		expect(format_color_text(text, format)).toBe(shown);
	});

	it('reads the area as percentages', () => {
		expect(area_value_text(0.254, 1)).toBe('Saturation 25%, Brightness 100%');
		expect(area_readout(0, 0.5)).toBe('S: 0% · B: 50%');
	});

	it('compares colours by their hex form', () => {
		expect(hex_of('#aabbcc')).toBe(hex_of('#ABC'));
		expect(hex_of('nothing')).toBeNull();
		expect(is_color_format('oklch')).toBe(true);
		expect(is_color_format('rgb')).toBe(false);
	});
});

describe('keys', () => {
	it.each([
		['ArrowRight', false, 0.01],
		['ArrowUp', false, 0.01],
		['ArrowLeft', true, -0.1],
		['ArrowDown', false, -0.01],
		['Enter', false, null]
	])('slider %s (Shift %s) moves by %s', (key, shift, delta) => {
		const moved = slider_key_delta(key, shift, 0.01);
		if (delta === null) expect(moved).toBeNull();
		else expect(moved).toBeCloseTo(delta);
	});

	it('moves saturation sideways and brightness up and down in the area', () => {
		expect(area_key_delta('ArrowRight', false)).toEqual({ saturation: 0.01, brightness: 0 });
		expect(area_key_delta('ArrowDown', true)).toEqual({ saturation: 0, brightness: -0.1 });
		expect(area_key_delta('a', false)).toBeNull();
	});
});

describe('accent contrast', () => {
	it('warns below 3:1 with one decimal, and is quiet at 3:1 and above', () => {
		expect(accent_contrast_warning('#FFF3A0', '#FFFFFF')).toBe(
			'This accent stands 1.1:1 against the background. Buttons and focus rings need 3:1 to stay visible.'
		);
		// #767676 stands 4.5:1 on white; #949494 about 3.0:1, just above.
		expect(accent_contrast_warning('#767676', '#FFFFFF')).toBeNull();
		expect(accent_contrast_warning('#949494', '#FFFFFF')).toBeNull();
		expect(accent_contrast_warning('#959595', '#FFFFFF')).toMatch(/^This accent stands 2\.9:1/);
	});

	it('lays a translucent accent over the background first, and says nothing for a text that is no colour', () => {
		expect(accent_contrast_warning('#00000010', '#FFFFFF')).toMatch(/^This accent stands 1\.1:1/);
		expect(accent_contrast_warning('teal', '#FFFFFF')).toBeNull();
		expect(accent_contrast_warning('#000000', 'nothing')).toBeNull();
	});
});

describe('samples', () => {
	it.each([
		['background_color', 'fill'],
		['selection_bg', 'fill'],
		['caret_color', 'line'],
		['table_border_color', 'line'],
		['link_color', 'text'],
		['heading_3_color', 'text']
	] as const)('%s is shown as %s', (field, kind) => {
		expect(color_sample_kind(field)).toBe(kind);
	});

	it('draws a heading sample no larger than 1.5 rem', () => {
		expect(heading_sample_size(2.5)).toBe('1.5rem');
		expect(heading_sample_size(1.125)).toBe('1.125rem');
		expect(heading_sample_size(Number.NaN)).toBe('1rem');
	});
});
