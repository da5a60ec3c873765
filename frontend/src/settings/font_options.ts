// The families the font pickers offer; a stored family outside these lists still applies as it is.

export interface FontOption {
	value: string;
	label: string;
}

export const SANS_FONT_OPTIONS: readonly FontOption[] = Object.freeze([
	{ value: 'Inter', label: 'Inter' },
	{ value: 'system-ui', label: 'System UI' },
	{ value: 'SF Pro Display', label: 'SF Pro' },
	{ value: 'Segoe UI', label: 'Segoe UI' },
	{ value: 'Roboto', label: 'Roboto' },
	{ value: 'Helvetica Neue', label: 'Helvetica Neue' },
	{ value: 'Arial', label: 'Arial' },
	{ value: 'Lato', label: 'Lato' },
	{ value: 'Open Sans', label: 'Open Sans' },
	{ value: 'Source Sans 3', label: 'Source Sans' }
]);

export const MONO_FONT_OPTIONS: readonly FontOption[] = Object.freeze([
	{ value: 'JetBrains Mono', label: 'JetBrains Mono' },
	{ value: 'Fira Code', label: 'Fira Code' },
	{ value: 'SF Mono', label: 'SF Mono' },
	{ value: 'Cascadia Code', label: 'Cascadia Code' },
	{ value: 'Source Code Pro', label: 'Source Code Pro' },
	{ value: 'IBM Plex Mono', label: 'IBM Plex Mono' },
	{ value: 'Consolas', label: 'Consolas' },
	{ value: 'Monaco', label: 'Monaco' },
	{ value: 'Menlo', label: 'Menlo' },
	{ value: 'ui-monospace', label: 'System Mono' }
]);
