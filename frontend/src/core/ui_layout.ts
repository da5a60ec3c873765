// The sidebar layout and its memory per root, kept in the global setting `ui_layout`.

export const SIDEBAR_VIEWS = ['explorer', 'outline', 'dashboard', 'starred'] as const;
export type SidebarView = (typeof SIDEBAR_VIEWS)[number];

export interface UiLayout {
	sidebar_open: boolean;
	sidebar_view: SidebarView;
	sidebar_width: number;
}

export const DEFAULT_UI_LAYOUT: Readonly<UiLayout> = Object.freeze({
	sidebar_open: true,
	sidebar_view: 'explorer',
	sidebar_width: 15
});

export const UI_LAYOUT_SETTING_KEY = 'ui_layout';
/** Holds the layout saved last for any root; a root without an entry of its own starts from it. */
export const DEFAULT_LAYOUT_KEY = 'default';
/** Roots remembered besides the one saved last. */
export const REMEMBERED_ROOTS = 49;

const MIN_SIDEBAR_WIDTH = 10;
const MAX_SIDEBAR_WIDTH = 40;

export type UiLayoutMemory = Map<string, UiLayout>;

export function parse_sidebar_view(value: unknown): SidebarView | null {
	if (typeof value !== 'string') return null;
	const name = value.trim();
	return (SIDEBAR_VIEWS as readonly string[]).includes(name) ? (name as SidebarView) : null;
}

export function clamp_sidebar_width(value: unknown): number {
	if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_UI_LAYOUT.sidebar_width;
	return Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, value));
}

function is_record(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parse_ui_layout_memory(value: unknown): UiLayoutMemory {
	const memory: UiLayoutMemory = new Map();
	if (!is_record(value)) return memory;
	for (const [key, entry] of Object.entries(value)) {
		if (!is_record(entry) || typeof entry.sidebar_open !== 'boolean') continue;
		const view = parse_sidebar_view(entry.sidebar_view);
		if (view === null) continue;
		memory.set(key, {
			sidebar_open: entry.sidebar_open,
			sidebar_view: view,
			sidebar_width: clamp_sidebar_width(entry.sidebar_width)
		});
	}
	return memory;
}

export function ui_layout_for_root(memory: UiLayoutMemory, root_key: string): UiLayout {
	const layout = memory.get(root_key) ?? memory.get(DEFAULT_LAYOUT_KEY) ?? DEFAULT_UI_LAYOUT;
	return { ...layout };
}

export function remember_ui_layout(memory: UiLayoutMemory, root_key: string, layout: UiLayout): UiLayoutMemory {
	const others = [...memory].filter(([key]) => key !== root_key && key !== DEFAULT_LAYOUT_KEY);
	return new Map([...others.slice(-REMEMBERED_ROOTS), [root_key, { ...layout }], [DEFAULT_LAYOUT_KEY, { ...layout }]]);
}

/** The memory as the JSON object that the setting stores. */
export function ui_layout_memory_value(memory: UiLayoutMemory): Record<string, UiLayout> {
	return Object.fromEntries(memory);
}
