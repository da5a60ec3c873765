import { Dialog as DialogPrimitive } from 'bits-ui';
import Content from './dialog_content.svelte';
import Description from './dialog_description.svelte';
import Footer from './dialog_footer.svelte';
import Header from './dialog_header.svelte';
import Overlay from './dialog_overlay.svelte';
import Title from './dialog_title.svelte';

const Root = DialogPrimitive.Root;
const Portal = DialogPrimitive.Portal;

export {
	Root,
	Portal,
	Overlay,
	Content,
	Header,
	Footer,
	Title,
	Description,
	Root as Dialog,
	Portal as DialogPortal,
	Overlay as DialogOverlay,
	Content as DialogContent,
	Header as DialogHeader,
	Footer as DialogFooter,
	Title as DialogTitle,
	Description as DialogDescription
};
