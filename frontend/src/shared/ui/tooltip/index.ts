import { Tooltip as TooltipPrimitive } from 'bits-ui';
import Content from './tooltip_content.svelte';
import Trigger from './tooltip_trigger.svelte';

// The provider keeps the library's delay of 700 ms; the sidebar provider opens tooltips at once.
const Provider = TooltipPrimitive.Provider;
const Root = TooltipPrimitive.Root;
const Portal = TooltipPrimitive.Portal;

export {
	Provider,
	Root,
	Portal,
	Trigger,
	Content,
	Provider as TooltipProvider,
	Root as Tooltip,
	Portal as TooltipPortal,
	Trigger as TooltipTrigger,
	Content as TooltipContent
};
