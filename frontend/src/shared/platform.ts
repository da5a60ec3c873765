export interface Platform {
	is_desktop_shell: boolean;
	is_macos: boolean;
	is_windows: boolean;
}

export function detect_platform(): Platform {
	const has_window = typeof window !== 'undefined';
	const platform = typeof navigator === 'undefined' ? '' : (navigator.platform ?? '');
	return {
		is_desktop_shell:
			has_window && (window.__FENNOWICK_INTERNALS__ !== undefined || window.__FENNOWICK__ !== undefined),
		is_macos: platform.includes('Mac'),
		is_windows: platform.startsWith('Win')
	};
}

/** The page's platform as it was when the page loaded. */
export const PLATFORM: Readonly<Platform> = Object.freeze(detect_platform());

export function reveal_label_for(platform: Platform): string {
	if (platform.is_macos) return 'Reveal in Finder';
	if (platform.is_windows) return 'Reveal in File Explorer';
	return 'Open Containing Folder';
}

export const reveal_label = reveal_label_for(PLATFORM);
