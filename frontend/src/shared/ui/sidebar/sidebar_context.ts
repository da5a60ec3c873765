import { createContext } from 'svelte';

/** What the sidebar provider publishes to its descendants. */
export interface SidebarContext {
	readonly open: boolean;
	toggle(): void;
}

const [get_sidebar_context, set_sidebar_context] = createContext<SidebarContext>();

/** The nearest sidebar provider's state; throws outside a provider, like any missing context. */
export const use_sidebar = get_sidebar_context;
export { set_sidebar_context };
