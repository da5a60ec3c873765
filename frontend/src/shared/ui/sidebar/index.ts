import Content from './sidebar_content.svelte';
import GroupContent from './sidebar_group_content.svelte';
import Group from './sidebar_group.svelte';
import Header from './sidebar_header.svelte';
import Inset from './sidebar_inset.svelte';
import Provider from './sidebar_provider.svelte';
import Rail from './sidebar_rail.svelte';
import Root from './sidebar.svelte';

export { use_sidebar, type SidebarContext } from './sidebar_context';
export {
	Provider,
	Root,
	Header,
	Content,
	Group,
	GroupContent,
	Inset,
	Rail,
	Provider as SidebarProvider,
	Root as Sidebar,
	Header as SidebarHeader,
	Content as SidebarContent,
	Group as SidebarGroup,
	GroupContent as SidebarGroupContent,
	Inset as SidebarInset,
	Rail as SidebarRail
};
