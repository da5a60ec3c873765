import { Popover as PopoverPrimitive } from 'bits-ui';
import Content from './popover_content.svelte';
import Trigger from './popover_trigger.svelte';

const Root = PopoverPrimitive.Root;
const Portal = PopoverPrimitive.Portal;

export {
	Root,
	Portal,
	Trigger,
	Content,
	Root as Popover,
	Portal as PopoverPortal,
	Trigger as PopoverTrigger,
	Content as PopoverContent
};
