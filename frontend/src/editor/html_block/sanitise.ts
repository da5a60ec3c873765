// The preview of a raw HTML block: the markup is parsed inert and copied through allow-lists, so
// nothing of it runs, loads or styles the page on its own.
import { scheme_only } from '../images/image_source_url';

const ALLOWED_ELEMENTS = new Set([
	'a',
	'abbr',
	'b',
	'bdi',
	'bdo',
	'blockquote',
	'br',
	'caption',
	'cite',
	'code',
	'col',
	'colgroup',
	'dd',
	'del',
	'details',
	'dfn',
	'div',
	'dl',
	'dt',
	'em',
	'figcaption',
	'figure',
	'h1',
	'h2',
	'h3',
	'h4',
	'h5',
	'h6',
	'hr',
	'i',
	'img',
	'ins',
	'kbd',
	'li',
	'mark',
	'ol',
	'p',
	'pre',
	'q',
	'rp',
	'rt',
	'ruby',
	's',
	'samp',
	'small',
	'span',
	'strike',
	'strong',
	'sub',
	'summary',
	'sup',
	'table',
	'tbody',
	'td',
	'tfoot',
	'th',
	'thead',
	'time',
	'tr',
	'tt',
	'ul',
	'var',
	'wbr'
]);

const DROPPED_ELEMENTS = new Set([
	'audio',
	'base',
	'canvas',
	'embed',
	'frame',
	'frameset',
	'head',
	'iframe',
	'link',
	'math',
	'meta',
	'noembed',
	'noframes',
	'noscript',
	'object',
	'script',
	'select',
	'style',
	'svg',
	'template',
	'textarea',
	'title',
	'video'
]);

const ALLOWED_ATTRIBUTES = new Set([
	'align',
	'alt',
	'border',
	'cellpadding',
	'cellspacing',
	'clear',
	'colspan',
	'dir',
	'height',
	'hspace',
	'lang',
	'noshade',
	'nowrap',
	'open',
	'reversed',
	'rowspan',
	'scope',
	'span',
	'start',
	'title',
	'valign',
	'vspace',
	'width'
]);

/** Elements that have no closing tag. */
export const VOID_ELEMENTS = new Set([
	'area',
	'base',
	'br',
	'col',
	'embed',
	'hr',
	'img',
	'input',
	'link',
	'meta',
	'source',
	'track',
	'wbr'
]);

const LINK_SCHEMES = new Set(['http', 'https', 'mailto']);
const TYPED_ELEMENTS = new Set(['ol', 'ul', 'li']);

/** A URL without tabs and line breaks, and without control characters or blanks at its ends. */
export function clean_url(url: string): string {
	const stripped = url.replace(/[\t\n\r]/g, '');
	let start = 0;
	let end = stripped.length;
	while (start < end && stripped.charCodeAt(start) <= 32) start += 1;
	while (end > start && stripped.charCodeAt(end - 1) <= 32) end -= 1;
	return stripped.slice(start, end);
}

/** The URL's scheme in lower case, or null when it has none. */
export function url_scheme(url: string): string | null {
	const match = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(url);
	return match === null ? null : match[1].toLowerCase();
}

/** Whether an HTML image source may be loaded: relative paths and data URLs of images only. */
export function is_loadable_image_source(cleaned: string): boolean {
	if (cleaned === '' || /^[/\\]{2}/.test(cleaned)) return false;
	const scheme = url_scheme(cleaned);
	return scheme === null || /^data:\s*image\//i.test(cleaned);
}

/** The CSS height an image's `height` attribute gives, or null. */
export function css_height(value: string): string | null {
	const match = /^\s*(\d+(?:\.\d+)?|\.\d+)(%?)/.exec(value);
	if (match === null) return null;
	return match[1] + (match[2] === '%' ? '%' : 'px');
}

export interface SanitisedImage {
	element: HTMLImageElement;
	/** The raw `src` of the markup, empty when it had none. */
	raw_source: string;
	/** The cleaned source when it may be loaded, else null. */
	loadable_source: string | null;
}

export interface SanitisedHtml {
	fragment: DocumentFragment;
	images: SanitisedImage[];
	/** Nothing would show: no text other than white space, no image and no rule. */
	is_empty: boolean;
}

function copy_element(source: Element, target: Document, images: SanitisedImage[]): Element {
	const name = source.localName;
	const copy = target.createElement(name);
	for (const attribute of Array.from(source.attributes)) {
		const attribute_name = attribute.name.toLowerCase();
		if (ALLOWED_ATTRIBUTES.has(attribute_name)) copy.setAttribute(attribute_name, attribute.value);
		else if (attribute_name === 'href' && name === 'a') {
			const scheme = url_scheme(clean_url(attribute.value));
			if (scheme === null || LINK_SCHEMES.has(scheme)) copy.setAttribute('href', attribute.value);
		} else if (attribute_name === 'type' && TYPED_ELEMENTS.has(name)) copy.setAttribute('type', attribute.value);
	}
	if (name === 'img') {
		const image = copy as HTMLImageElement;
		const height = css_height(source.getAttribute('height') ?? '');
		if (height !== null) image.style.height = height;
		const raw_source = source.getAttribute('src') ?? '';
		const cleaned = clean_url(raw_source);
		images.push({ element: image, raw_source, loadable_source: is_loadable_image_source(cleaned) ? cleaned : null });
	}
	return copy;
}

function copy_children(source: Node, into: Node, target: Document, images: SanitisedImage[]): void {
	for (const child of Array.from(source.childNodes)) {
		if (child.nodeType === Node.TEXT_NODE) {
			into.appendChild(target.createTextNode(child.textContent ?? ''));
			continue;
		}
		if (child.nodeType !== Node.ELEMENT_NODE) continue;
		const element = child as Element;
		const name = element.localName;
		// Templates keep their children in a content fragment of their own; both are dropped.
		if (DROPPED_ELEMENTS.has(name) || element.namespaceURI !== 'http://www.w3.org/1999/xhtml') continue;
		if (ALLOWED_ELEMENTS.has(name)) {
			const copy = copy_element(element, target, images);
			into.appendChild(copy);
			copy_children(element, copy, target, images);
		} else copy_children(element, into, target, images);
	}
}

let inert_document: Document | null = null;

/** The markup parsed in an inert document and copied into `target` through the allow-lists. */
export function sanitise_html(markup: string, target: Document = document): SanitisedHtml {
	// One inert document serves every call: its template's content never runs or loads anything.
	inert_document ??= new DOMParser().parseFromString('<!doctype html><body></body>', 'text/html');
	const holder = inert_document.createElement('template');
	holder.innerHTML = markup;
	const fragment = target.createDocumentFragment();
	const images: SanitisedImage[] = [];
	copy_children(holder.content, fragment, target, images);
	const has_text = (fragment.textContent ?? '').trim() !== '';
	const has_visual = fragment.querySelector('img, hr') !== null;
	return { fragment, images, is_empty: !has_text && !has_visual };
}

/**
 * Loads the images of a sanitised fragment that may be loaded; an image that is never loaded (a
 * remote one) shows its alt text in its frame instead, as a browser does for a picture it cannot show.
 */
export function show_unloaded_images(
	sanitised: SanitisedHtml,
	load_image: ((image: HTMLImageElement, source: string) => void) | undefined
): void {
	for (const image of sanitised.images) {
		const scheme = scheme_only(image.raw_source);
		if (scheme !== null) image.element.dataset.schemeOnly = scheme;
		if (image.loadable_source !== null) {
			if (load_image === undefined) image.element.dataset.renderState = 'error';
			else load_image(image.element, image.loadable_source);
			continue;
		}
		const alt = image.element.getAttribute('alt') ?? '';
		if (alt.trim() === '') continue;
		const frame = image.element.ownerDocument.createElement('span');
		frame.className = 'html-image-alt';
		frame.setAttribute('role', 'img');
		frame.setAttribute('aria-label', alt);
		frame.textContent = alt;
		for (const name of ['width', 'title']) {
			const value = image.element.getAttribute(name);
			if (value !== null) frame.setAttribute(name === 'width' ? 'data-width' : name, value);
		}
		if (image.element.dataset.schemeOnly !== undefined) frame.dataset.schemeOnly = image.element.dataset.schemeOnly;
		image.element.replaceWith(frame);
	}
}
