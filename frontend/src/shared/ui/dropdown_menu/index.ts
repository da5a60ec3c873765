import { DropdownMenu as DropdownMenuPrimitive } from 'bits-ui';
import Content from './dropdown_menu_content.svelte';
import Item from './dropdown_menu_item.svelte';
import Trigger from './dropdown_menu_trigger.svelte';

const Root = DropdownMenuPrimitive.Root;
const Portal = DropdownMenuPrimitive.Portal;

export {
	Root,
	Portal,
	Trigger,
	Content,
	Item,
	Root as DropdownMenu,
	Portal as DropdownMenuPortal,
	Trigger as DropdownMenuTrigger,
	Content as DropdownMenuContent,
	Item as DropdownMenuItem
};
