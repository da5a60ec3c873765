import { AlertDialog as AlertDialogPrimitive } from 'bits-ui';
import Action from './alert_dialog_action.svelte';
import Cancel from './alert_dialog_cancel.svelte';
import Content from './alert_dialog_content.svelte';
import Description from './alert_dialog_description.svelte';
import Footer from './alert_dialog_footer.svelte';
import Header from './alert_dialog_header.svelte';
import Overlay from './alert_dialog_overlay.svelte';
import Title from './alert_dialog_title.svelte';

const Root = AlertDialogPrimitive.Root;
const Portal = AlertDialogPrimitive.Portal;

export {
	Root,
	Portal,
	Overlay,
	Content,
	Header,
	Footer,
	Title,
	Description,
	Action,
	Cancel,
	Root as AlertDialog,
	Portal as AlertDialogPortal,
	Overlay as AlertDialogOverlay,
	Content as AlertDialogContent,
	Header as AlertDialogHeader,
	Footer as AlertDialogFooter,
	Title as AlertDialogTitle,
	Description as AlertDialogDescription,
	Action as AlertDialogAction,
	Cancel as AlertDialogCancel
};
