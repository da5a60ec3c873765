import { Select as SelectPrimitive } from 'bits-ui';
import Content from './select_content.svelte';
import Item from './select_item.svelte';
import ScrollDownButton from './select_scroll_down_button.svelte';
import ScrollUpButton from './select_scroll_up_button.svelte';
import Trigger from './select_trigger.svelte';

const Root = SelectPrimitive.Root;
const Portal = SelectPrimitive.Portal;

export {
	Root,
	Portal,
	Trigger,
	Content,
	Item,
	ScrollUpButton,
	ScrollDownButton,
	Root as Select,
	Portal as SelectPortal,
	Trigger as SelectTrigger,
	Content as SelectContent,
	Item as SelectItem,
	ScrollUpButton as SelectScrollUpButton,
	ScrollDownButton as SelectScrollDownButton
};
