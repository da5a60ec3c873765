import type { HandleClientError } from '@sveltejs/kit';
import { mark_step } from './print/pdf_marks';

// The PDF render page has nothing to show before the editor's code: it loads beside the app's
// start, not after it. The page's own load of it gets this one.
if (location.pathname === '/pdf') {
	mark_step('boot');
	import('./editor/session/editor_session').then(
		() => mark_step('editor-code'),
		() => {}
	);
}

// A route that fails to load or render only reaches the console; the error page shows the rest.
export const handleError: HandleClientError = ({ error }) => {
	console.error(error);
};
