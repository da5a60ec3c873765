import { create_logger } from '$shared/logger';
import { image_error_text, type ImageSourceResolver } from './image_source_url';

const log = create_logger('resolved_image');

/**
 * Points an image element at the address a note's image source resolves to: pending while the
 * address is being found, failed when it cannot be found or the file does not load. A late answer
 * is dropped once `is_current` says the element has moved on to another source.
 */
export function show_resolved_image(
	img: HTMLImageElement,
	source: string,
	resolve: ImageSourceResolver,
	is_current: () => boolean = () => true
): void {
	img.addEventListener('error', () => {
		if (img.getAttribute('src') === null) return;
		log.error('Failed to resolve an image', { error: `could not load ${img.getAttribute('src')}` });
		img.dataset.renderState = 'error';
		void image_error_text(resolve, source).then((text) => {
			if (text === null || !is_current() || img.dataset.renderState !== 'error') return;
			img.title = text;
			img.dataset.errorText = text;
		});
	});
	const fail = (error: unknown) => {
		if (!is_current()) return;
		log.error('Failed to resolve an image', { error: String(error) });
		img.dataset.renderState = 'error';
	};
	try {
		const url = resolve(source);
		if (typeof url === 'string') {
			img.src = url;
			return;
		}
		img.dataset.renderState = 'pending';
		url.then((resolved) => {
			if (!is_current()) return;
			img.src = resolved;
			delete img.dataset.renderState;
		}, fail);
	} catch (error) {
		fail(error);
	}
}
