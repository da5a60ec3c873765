// Web links inside the window open in the system browser; the page itself never navigates away.

export interface LinkInterceptorOptions {
	open_url: (url: string) => void;
}

export interface LinkInterceptor {
	handle_click: (event: MouseEvent) => void;
}

const WEB_SCHEMES = new Set(['http:', 'https:']);

function web_url_of(href: string): string | null {
	if (!URL.canParse(href)) return null;
	return WEB_SCHEMES.has(new URL(href).protocol) ? href : null;
}

export function create_link_interceptor({ open_url }: LinkInterceptorOptions): LinkInterceptor {
	return {
		handle_click(event) {
			if (event.defaultPrevented || event.button !== 0) return;
			if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
			if (!(event.target instanceof Element)) return;
			const anchor = event.target.closest('a[href]');
			// As written, not resolved against the page: a relative link is the page's business.
			const url = web_url_of(anchor?.getAttribute('href') ?? '');
			if (url === null) return;
			event.preventDefault();
			open_url(url);
		}
	};
}
