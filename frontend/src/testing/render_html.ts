// CommonMark + GFM (+ front matter) rendering of a Markdown text, the yardstick for written notes.
import { micromark } from 'micromark';
import { frontmatter, frontmatterHtml } from 'micromark-extension-frontmatter';
import { gfm, gfmHtml } from 'micromark-extension-gfm';

const MATTERS = ['yaml', 'toml'] as const;

export function render_html(markdown: string): string {
	return micromark(markdown, {
		extensions: [gfm(), frontmatter([...MATTERS])],
		htmlExtensions: [gfmHtml(), frontmatterHtml([...MATTERS])],
		allowDangerousHtml: true,
		allowDangerousProtocol: true
	});
}

/**
 * Differences a browser does not show: line endings, the spelling of a line-break tag and white
 * space between tags.
 */
export function comparable_html(html: string): string {
	return html
		.replace(/\r\n?/g, '\n')
		.replace(/<br\s*\/?>/g, '<br>')
		.split(/(<pre[\s\S]*?<\/pre>)/)
		.map((part) => (part.startsWith('<pre') ? part : part.replace(/>\s+</g, '><')))
		.join('')
		.trim();
}
