import type { HandleClientError } from '@sveltejs/kit';
import { parse_in_worker } from './editor/session/parse_in_worker';
import { start_pdf_job } from './print/pdf_job_start';
import type { PdfJob } from './print/pdf_page_runner';
import { invoke_command } from './shared/ipc';
import { mark_step } from './print/pdf_marks';

// The PDF render page has nothing to show before the editor's code and its note's tree: they load
// beside the app's start, not after it. The page's own loads of them get these.
if (location.pathname === '/pdf') {
	mark_step('boot');
	start_pdf_job(
		() => invoke_command<PdfJob>('pdf_job'),
		(markdown) => parse_in_worker(markdown)
	);
	import('./editor/session/editor_session').then(
		() => mark_step('editor-code'),
		() => {}
	);
}

// A route that fails to load or render only reaches the console; the error page shows the rest.
export const handleError: HandleClientError = ({ error }) => {
	console.error(error);
};
