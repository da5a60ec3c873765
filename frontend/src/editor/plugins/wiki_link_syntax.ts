import { ensure_md_extension, strip_md_extension } from '$shared/paths';

/** "[[", target, optionally "|" and label, "]]"; neither part holds "]" or a line break. */
export const WIKI_LINK_PATTERN = /\[\[([^\]\n\r]+?)(?:\|([^\]\n\r]+?))?\]\]/g;

export const ZERO_WIDTH_SPACE = '\u200b';

export interface WikiLinkResult {
	text: string;
	href: string;
}

/** The link a wiki link becomes; null for a blank target. */
export function wiki_link_result(target: string, label: string | undefined): WikiLinkResult | null {
	const trimmed = target.trim();
	if (trimmed === '') return null;
	const trimmed_label = label?.trim() ?? '';
	return {
		text: trimmed_label !== '' ? trimmed_label : strip_md_extension(trimmed),
		href: ensure_md_extension(trimmed)
	};
}
