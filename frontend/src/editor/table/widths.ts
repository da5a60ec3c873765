// Column widths stored with a table: a comment right before it in the Markdown, an attribute in the
// editor and on the table element.

export const MIN_COLUMN_WIDTH = 48;
export const MAX_COLUMN_WIDTH = 10_000;

const WIDTH_TOKEN = /^\d+(\.\d+)?$/;
const WIDTHS_COMMENT = /^<!--\s*fennowick:column-widths(\s[\s\S]*?)?-->$/;

/** A width rounded (halves up) and kept inside the allowed range. */
export function clamp_width(width: number): number {
	return Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, Math.floor(width + 0.5)));
}

/** The widths a text lists, or null when it is empty or any token is not a plain decimal number. */
export function parse_width_list(text: string): number[] | null {
	const trimmed = text.trim();
	if (trimmed === '') return null;
	const tokens = trimmed.split(/\s+/);
	if (!tokens.every((token) => WIDTH_TOKEN.test(token))) return null;
	return tokens.map((token) => clamp_width(Number(token)));
}

/** The widths of a comment's text, or null when it is not a widths comment with a valid list. */
export function parse_widths_comment(html: string): number[] | null {
	const match = WIDTHS_COMMENT.exec(html.trim());
	if (match === null || match[1] === undefined) return null;
	return parse_width_list(match[1]);
}

export function widths_comment(widths: readonly number[]): string {
	return `<!-- fennowick:column-widths ${widths.join(' ')} -->`;
}

/** A stored list, or null for anything that is not a non-empty array of finite numbers. */
export function valid_widths(value: unknown): number[] | null {
	if (!Array.isArray(value) || value.length === 0) return null;
	if (!value.every((entry) => typeof entry === 'number' && Number.isFinite(entry))) return null;
	return value as number[];
}

/** One width per column: the stored ones, then their clamped mean; extra stored widths are left out. */
export function fit_widths(stored: readonly number[], columns: number): number[] {
	const mean = clamp_width(stored.reduce((sum, width) => sum + width, 0) / stored.length);
	return Array.from({ length: columns }, (_, index) => (index < stored.length ? stored[index] : mean));
}

/** A share in percent with at most four decimals and no trailing zeros. */
export function column_share(width: number, total: number): string {
	if (total === 0) return '0';
	return String(Number(((width / total) * 100).toFixed(4)));
}
