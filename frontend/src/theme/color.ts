// Reads every colour notation the web view computes or a user may type, converts between the
// spaces the colour picker shows, and measures contrast. Pure: a text that is no colour gives null.

/** Gamma-encoded sRGB, every channel 0..1. */
export interface Rgba {
	r: number;
	g: number;
	b: number;
	a: number;
}

export interface Oklch {
	l: number;
	c: number;
	/** Degrees, 0 <= h < 360. */
	h: number;
}

export interface Hsl {
	h: number;
	s: number;
	l: number;
}

export interface Hsv {
	h: number;
	s: number;
	v: number;
}

type Triple = [number, number, number];
type Matrix = readonly [Triple, Triple, Triple];

// 100 % of each kind of channel, in the channel's own units.
const OKLAB_CHROMA_REFERENCE = 0.4;
const LAB_AB_REFERENCE = 125;
const LCH_CHROMA_REFERENCE = 150;

const GAMUT_EPSILON = 0.000001;
const GAMUT_BISECTION_STEPS = 24;

const LAB_EPSILON = 216 / 24389;
const LAB_KAPPA = 24389 / 27;
const D50_WHITE: Triple = [0.3457 / 0.3585, 1, (1 - 0.3457 - 0.3585) / 0.3585];

const WHITE: Readonly<Rgba> = Object.freeze({ r: 1, g: 1, b: 1, a: 1 });
const NEAR_BLACK: Readonly<Rgba> = Object.freeze({ r: 0.04, g: 0.04, b: 0.04, a: 1 });
// White wins unless near-black reads more than 10 % better.
const WHITE_PREFERENCE = 0.9;

const D50_TO_D65: Matrix = [
	[0.955473421488075, -0.02309845494876471, 0.06325924320057072],
	[-0.0283697093338637, 1.0099953980813041, 0.021041441191917323],
	[0.012314014864481998, -0.020507649298898964, 1.330365926242124]
];

const XYZ_TO_LINEAR_SRGB: Matrix = [
	[12831 / 3959, -329 / 214, -1974 / 3959],
	[-851781 / 878810, 1648619 / 878810, 36519 / 878810],
	[705 / 12673, -2585 / 12673, 705 / 667]
];

const LINEAR_P3_TO_XYZ: Matrix = [
	[608311 / 1250200, 189793 / 714400, 198249 / 1000160],
	[35783 / 156275, 247089 / 357200, 198249 / 2500400],
	[0, 32229 / 714400, 5220557 / 5000800]
];

const LINEAR_SRGB_TO_LMS: Matrix = [
	[0.4122214708, 0.5363325363, 0.0514459929],
	[0.2119034982, 0.6806995451, 0.1073969566],
	[0.0883024619, 0.2817188376, 0.6299787005]
];

const LMS_TO_OKLAB: Matrix = [
	[0.2104542553, 0.793617785, -0.0040720468],
	[1.9779984951, -2.428592205, 0.4505937099],
	[0.0259040371, 0.7827717662, -0.808675766]
];

const OKLAB_TO_LMS: Matrix = [
	[1, 0.3963377774, 0.2158037573],
	[1, -0.1055613458, -0.0638541728],
	[1, -0.0894841775, -1.291485548]
];

const LMS_TO_LINEAR_SRGB: Matrix = [
	[4.0767416621, -3.3077115913, 0.2309699292],
	[-1.2684380046, 2.6097574011, -0.3413193965],
	[-0.0041960863, -0.7034186147, 1.707614701]
];

function multiply(matrix: Matrix, [x, y, z]: Triple): Triple {
	return [
		matrix[0][0] * x + matrix[0][1] * y + matrix[0][2] * z,
		matrix[1][0] * x + matrix[1][1] * y + matrix[1][2] * z,
		matrix[2][0] * x + matrix[2][1] * y + matrix[2][2] * z
	];
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

const normalize_hue = (hue: number) => {
	const h = hue % 360;
	return h < 0 ? h + 360 : h;
};

// Sign-preserving, so slightly negative channels of out-of-gamut colours survive the round trip.
function linearize(value: number): number {
	const magnitude = Math.abs(value);
	if (magnitude <= 0.04045) return value / 12.92;
	return Math.sign(value) * ((magnitude + 0.055) / 1.055) ** 2.4;
}

function encode(value: number): number {
	const magnitude = Math.abs(value);
	if (magnitude <= 0.0031308) return value * 12.92;
	return Math.sign(value) * (1.055 * magnitude ** (1 / 2.4) - 0.055);
}

const in_gamut = (linear: Triple) => linear.every((value) => value >= -GAMUT_EPSILON && value <= 1 + GAMUT_EPSILON);

function linear_srgb_to_oklab(linear: Triple): Triple {
	const lms = multiply(LINEAR_SRGB_TO_LMS, linear).map(Math.cbrt) as Triple;
	return multiply(LMS_TO_OKLAB, lms);
}

function oklab_to_linear_srgb(lab: Triple): Triple {
	const lms = multiply(OKLAB_TO_LMS, lab).map((value) => value ** 3) as Triple;
	return multiply(LMS_TO_LINEAR_SRGB, lms);
}

function oklab_to_oklch([l, a, b]: Triple): Oklch {
	const c = Math.hypot(a, b);
	const h = c < 0.0001 ? 0 : normalize_hue((Math.atan2(b, a) * 180) / Math.PI);
	return { l, c, h };
}

function oklch_to_linear_srgb(l: number, c: number, h: number): Triple {
	const radians = (h * Math.PI) / 180;
	return oklab_to_linear_srgb([l, c * Math.cos(radians), c * Math.sin(radians)]);
}

function encoded(linear: Triple, alpha: number): Rgba {
	return {
		r: clamp01(encode(linear[0])),
		g: clamp01(encode(linear[1])),
		b: clamp01(encode(linear[2])),
		a: clamp01(alpha)
	};
}

/** Out-of-gamut colours keep their lightness and hue and lose chroma until they fit sRGB. */
export function oklch_to_rgb(color: Oklch, alpha = 1): Rgba {
	const { l, c, h } = color;
	const direct = oklch_to_linear_srgb(l, c, h);
	if (in_gamut(direct)) return encoded(direct, alpha);
	if (l >= 1) return { ...WHITE, a: clamp01(alpha) };
	if (l <= 0) return { r: 0, g: 0, b: 0, a: clamp01(alpha) };
	let inside = 0;
	let outside = c;
	let best = oklch_to_linear_srgb(l, 0, h);
	for (let step = 0; step < GAMUT_BISECTION_STEPS; step += 1) {
		const middle = (inside + outside) / 2;
		const candidate = oklch_to_linear_srgb(l, middle, h);
		if (in_gamut(candidate)) {
			inside = middle;
			best = candidate;
		} else {
			outside = middle;
		}
	}
	return encoded(best, alpha);
}

export function rgb_to_oklch(color: Rgba): Oklch {
	return oklab_to_oklch(linear_srgb_to_oklab([linearize(color.r), linearize(color.g), linearize(color.b)]));
}

function finish_linear_srgb(linear: Triple, alpha: number): Rgba {
	if (in_gamut(linear)) return encoded(linear, alpha);
	return oklch_to_rgb(oklab_to_oklch(linear_srgb_to_oklab(linear)), alpha);
}

function rgb_hue(r: number, g: number, b: number, max: number, d: number): number {
	if (d === 0) return 0;
	if (max === r) return normalize_hue(60 * (((g - b) / d) % 6));
	if (max === g) return normalize_hue(60 * ((b - r) / d + 2));
	return normalize_hue(60 * ((r - g) / d + 4));
}

export function rgb_to_hsv({ r, g, b }: Rgba): Hsv {
	const max = Math.max(r, g, b);
	const d = max - Math.min(r, g, b);
	return { h: rgb_hue(r, g, b, max, d), s: max === 0 ? 0 : d / max, v: max };
}

export function rgb_to_hsl({ r, g, b }: Rgba): Hsl {
	const max = Math.max(r, g, b);
	const min = Math.min(r, g, b);
	const d = max - min;
	const l = (max + min) / 2;
	return { h: rgb_hue(r, g, b, max, d), s: d === 0 ? 0 : d / (1 - Math.abs(2 * l - 1)), l };
}

const positive_mod = (value: number, modulus: number) => ((value % modulus) + modulus) % modulus;

export function hsl_to_rgb({ h, s, l }: Hsl, alpha = 1): Rgba {
	const hue = normalize_hue(h);
	const a = s * Math.min(l, 1 - l);
	const channel = (n: number) => {
		const k = positive_mod(n + hue / 30, 12);
		return l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
	};
	return { r: channel(0), g: channel(8), b: channel(4), a: clamp01(alpha) };
}

export function hsv_to_rgb({ h, s, v }: Hsv, alpha = 1): Rgba {
	const hue = normalize_hue(h);
	const channel = (n: number) => {
		const k = positive_mod(n + hue / 60, 6);
		return v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
	};
	return { r: channel(5), g: channel(3), b: channel(1), a: clamp01(alpha) };
}

// ---- Parsing -------------------------------------------------------------------------------

const HEX_PATTERN = /^#?([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTION_PATTERN = /^([a-z-]+)\(([\s\S]*)\)$/i;
const CHANNEL_PATTERN = /^([+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:e[+-]?\d+)?)(%|deg|rad|grad|turn)?$/i;

type Unit = '' | '%' | 'deg' | 'rad' | 'grad' | 'turn';

interface Channel {
	value: number;
	unit: Unit;
}

function parse_hex(digits: string): Rgba {
	const full = digits.length <= 4 ? [...digits].map((digit) => digit + digit).join('') : digits;
	const pair = (index: number) => parseInt(full.slice(index * 2, index * 2 + 2), 16) / 255;
	return { r: pair(0), g: pair(1), b: pair(2), a: full.length === 8 ? pair(3) : 1 };
}

function parse_channel(text: string): Channel | null {
	const match = CHANNEL_PATTERN.exec(text);
	if (match === null) return null;
	const value = Number(match[1]);
	if (!Number.isFinite(value)) return null;
	return { value, unit: (match[2] ?? '').toLowerCase() as Unit };
}

/** Channel texts and the alpha text (null when absent), or null when the shape is wrong. */
function split_arguments(text: string): { channels: string[]; alpha: string | null } | null {
	if (text.includes(',')) {
		const items = text.split(',').map((item) => item.trim());
		if (items.length !== 3 && items.length !== 4) return null;
		return { channels: items.slice(0, 3), alpha: items.length === 4 ? items[3] : null };
	}
	const parts = text.split('/');
	if (parts.length > 2) return null;
	const channels = parts[0]
		.trim()
		.split(/\s+/)
		.filter((item) => item !== '');
	if (channels.length !== 3) return null;
	return { channels, alpha: parts.length === 2 ? parts[1].trim() : null };
}

function parse_alpha(text: string | null): number | null {
	if (text === null) return 1;
	const channel = parse_channel(text);
	if (channel === null) return null;
	if (channel.unit === '') return clamp01(channel.value);
	if (channel.unit === '%') return clamp01(channel.value / 100);
	return null;
}

/** A plain number, or a percentage of the reference; any other unit gives null. */
function scalar(channel: Channel, reference: number): number | null {
	if (channel.unit === '') return channel.value;
	if (channel.unit === '%') return (channel.value / 100) * reference;
	return null;
}

function angle({ value, unit }: Channel): number {
	if (unit === 'rad') return (value * 180) / Math.PI;
	if (unit === 'grad') return value * 0.9;
	if (unit === 'turn') return value * 360;
	return value;
}

function lab_to_linear_srgb(l: number, a: number, b: number): Triple {
	const f1 = (l + 16) / 116;
	const f0 = a / 500 + f1;
	const f2 = f1 - b / 200;
	const x = f0 ** 3 > LAB_EPSILON ? f0 ** 3 : (116 * f0 - 16) / LAB_KAPPA;
	const y = l > LAB_KAPPA * LAB_EPSILON ? f1 ** 3 : l / LAB_KAPPA;
	const z = f2 ** 3 > LAB_EPSILON ? f2 ** 3 : (116 * f2 - 16) / LAB_KAPPA;
	const xyz_d50: Triple = [x * D50_WHITE[0], y * D50_WHITE[1], z * D50_WHITE[2]];
	return multiply(XYZ_TO_LINEAR_SRGB, multiply(D50_TO_D65, xyz_d50));
}

type ChannelReader = (channels: Channel[], alpha: number) => Rgba | null;

function all_present(values: (number | null)[]): values is number[] {
	return values.every((value) => value !== null);
}

const lab_lightness = (channel: Channel) =>
	channel.unit === '' || channel.unit === '%' ? Math.min(100, Math.max(0, channel.value)) : null;
const unit_lightness = (channel: Channel) => {
	const value = scalar(channel, 1);
	return value === null ? null : clamp01(value);
};

const read_rgb: ChannelReader = (channels, alpha) => {
	const values = channels.map((channel) => scalar(channel, 255));
	if (!all_present(values)) return null;
	const [r, g, b] = values.map((value) => clamp01(value / 255));
	return { r, g, b, a: alpha };
};

const read_hsl: ChannelReader = ([hue, saturation, lightness], alpha) => {
	const s = scalar(saturation, 100);
	const l = scalar(lightness, 100);
	if (s === null || l === null) return null;
	// "50" and "50%" both mean half.
	return hsl_to_rgb({ h: angle(hue), s: clamp01(s / 100), l: clamp01(l / 100) }, alpha);
};

const read_oklch: ChannelReader = ([lightness, chroma, hue], alpha) => {
	const l = unit_lightness(lightness);
	const c = scalar(chroma, OKLAB_CHROMA_REFERENCE);
	if (l === null || c === null) return null;
	return oklch_to_rgb({ l, c: Math.max(0, c), h: normalize_hue(angle(hue)) }, alpha);
};

const read_oklab: ChannelReader = ([lightness, a_channel, b_channel], alpha) => {
	const l = unit_lightness(lightness);
	const a = scalar(a_channel, OKLAB_CHROMA_REFERENCE);
	const b = scalar(b_channel, OKLAB_CHROMA_REFERENCE);
	if (l === null || a === null || b === null) return null;
	return oklch_to_rgb(oklab_to_oklch([l, a, b]), alpha);
};

const read_lab: ChannelReader = ([lightness, a_channel, b_channel], alpha) => {
	const l = lab_lightness(lightness);
	const a = scalar(a_channel, LAB_AB_REFERENCE);
	const b = scalar(b_channel, LAB_AB_REFERENCE);
	if (l === null || a === null || b === null) return null;
	return finish_linear_srgb(lab_to_linear_srgb(l, a, b), alpha);
};

const read_lch: ChannelReader = ([lightness, chroma, hue], alpha) => {
	const l = lab_lightness(lightness);
	const c = scalar(chroma, LCH_CHROMA_REFERENCE);
	if (l === null || c === null) return null;
	const radians = (angle(hue) * Math.PI) / 180;
	const length = Math.max(0, c);
	return finish_linear_srgb(lab_to_linear_srgb(l, length * Math.cos(radians), length * Math.sin(radians)), alpha);
};

const COLOR_SPACES: Readonly<Record<string, ChannelReader>> = {
	srgb: (channels, alpha) => {
		const values = channels.map((channel) => scalar(channel, 1));
		if (!all_present(values)) return null;
		const [r, g, b] = values.map(clamp01);
		return { r, g, b, a: alpha };
	},
	'display-p3': (channels, alpha) => {
		const values = channels.map((channel) => scalar(channel, 1));
		if (!all_present(values)) return null;
		const xyz = multiply(LINEAR_P3_TO_XYZ, values.map(linearize) as Triple);
		return finish_linear_srgb(multiply(XYZ_TO_LINEAR_SRGB, xyz), alpha);
	}
};

const COLOR_FUNCTIONS: Readonly<Record<string, ChannelReader>> = {
	rgb: read_rgb,
	rgba: read_rgb,
	hsl: read_hsl,
	hsla: read_hsl,
	oklch: read_oklch,
	oklab: read_oklab,
	lab: read_lab,
	lch: read_lch
};

function read_arguments(text: string, reader: ChannelReader): Rgba | null {
	const parts = split_arguments(text);
	if (parts === null) return null;
	const channels = parts.channels.map(parse_channel);
	if (!channels.every((channel): channel is Channel => channel !== null)) return null;
	const alpha = parse_alpha(parts.alpha);
	if (alpha === null) return null;
	return reader(channels, alpha);
}

function read_color_function(text: string): Rgba | null {
	const match = /^(\S+)\s+([\s\S]*)$/.exec(text.trim());
	if (match === null) return null;
	const reader = Object.hasOwn(COLOR_SPACES, match[1]) ? COLOR_SPACES[match[1]] : undefined;
	return reader === undefined ? null : read_arguments(match[2], reader);
}

export function parse_color(text: string): Rgba | null {
	const trimmed = text.trim();
	const hex = HEX_PATTERN.exec(trimmed);
	if (hex !== null) return parse_hex(hex[1]);
	const call = FUNCTION_PATTERN.exec(trimmed);
	if (call === null) return null;
	const name = call[1].toLowerCase();
	if (name === 'color') return read_color_function(call[2]);
	const reader = Object.hasOwn(COLOR_FUNCTIONS, name) ? COLOR_FUNCTIONS[name] : undefined;
	return reader === undefined ? null : read_arguments(call[2], reader);
}

// ---- Writing -------------------------------------------------------------------------------

/** The value rounded to the decimals, in its shortest form ("0.5", never "0.50" or "-0"). */
export function trimmed_decimal(value: number, decimals: number): string {
	const scale = 10 ** decimals;
	const rounded = Math.round(value * scale) / scale;
	return String(rounded === 0 ? 0 : rounded);
}

const is_translucent = (alpha: number) => Math.round(clamp01(alpha) * 255) < 255;

const alpha_suffix = (alpha: number) => (is_translucent(alpha) ? ` / ${trimmed_decimal(clamp01(alpha), 2)}` : '');

const hex_pair = (value: number) =>
	Math.round(clamp01(value) * 255)
		.toString(16)
		.toUpperCase()
		.padStart(2, '0');

export function format_hex(color: Rgba): string {
	const alpha = is_translucent(color.a) ? hex_pair(color.a) : '';
	return `#${hex_pair(color.r)}${hex_pair(color.g)}${hex_pair(color.b)}${alpha}`;
}

export function format_hsl(color: Rgba): string {
	const { h, s, l } = rgb_to_hsl(color);
	const hue = Math.round(h) % 360;
	return `hsl(${hue} ${Math.round(s * 100)}% ${Math.round(l * 100)}%${alpha_suffix(color.a)})`;
}

export function format_oklch(color: Rgba): string {
	const { l, c, h } = rgb_to_oklch(color);
	return `oklch(${trimmed_decimal(l * 100, 1)}% ${trimmed_decimal(c, 3)} ${trimmed_decimal(h, 1)}${alpha_suffix(color.a)})`;
}

/** The one stored form of a theme colour: upper-case hex, with an alpha pair only when translucent. */
export function normalize_color(text: string): string | null {
	const color = parse_color(text);
	return color === null ? null : format_hex(color);
}

// ---- Contrast ------------------------------------------------------------------------------

export function relative_luminance(color: Rgba): number {
	return 0.2126 * linearize(color.r) + 0.7152 * linearize(color.g) + 0.0722 * linearize(color.b);
}

/** 1 to 21; a translucent foreground is first laid over the background. */
export function contrast_ratio(foreground: Rgba, background: Rgba): number {
	const a = clamp01(foreground.a);
	const over = (fg: number, bg: number) => fg * a + bg * (1 - a);
	const shown: Rgba = {
		r: over(foreground.r, background.r),
		g: over(foreground.g, background.g),
		b: over(foreground.b, background.b),
		a: 1
	};
	const first = relative_luminance(shown);
	const second = relative_luminance(background);
	return (Math.max(first, second) + 0.05) / (Math.min(first, second) + 0.05);
}

/** The text colour for a background: white, unless near-black reads clearly better. */
export function pick_on_color(background: Rgba): Rgba {
	const on_white = contrast_ratio(WHITE, background);
	const on_black = contrast_ratio(NEAR_BLACK, background);
	return on_white >= WHITE_PREFERENCE * on_black ? { ...WHITE } : { ...NEAR_BLACK };
}
