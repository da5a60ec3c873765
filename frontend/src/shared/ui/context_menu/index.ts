import { ContextMenu as ContextMenuPrimitive } from 'bits-ui';
import Content from './context_menu_content.svelte';
import Item from './context_menu_item.svelte';
import Separator from './context_menu_separator.svelte';
import Trigger from './context_menu_trigger.svelte';

const Root = ContextMenuPrimitive.Root;
const Portal = ContextMenuPrimitive.Portal;

export {
	Root,
	Portal,
	Trigger,
	Content,
	Item,
	Separator,
	Root as ContextMenu,
	Portal as ContextMenuPortal,
	Trigger as ContextMenuTrigger,
	Content as ContextMenuContent,
	Item as ContextMenuItem,
	Separator as ContextMenuSeparator
};
