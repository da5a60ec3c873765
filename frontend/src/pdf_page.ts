// The PDF render page of the command line, an entry of its own (pdf.html): it has nothing to show
// but its note, so it goes without the app's router and root layout. The job, the note's tree,
// the editor's code and the note's grammars are asked for as soon as this script runs.
import './styles/app.css';
import './print/print.css';
import { create_editor_port } from './editor/editor_port';
import { start_parse_worker } from './editor/session/parse_in_worker';
import { folder_asset_url } from './print/job_asset_url';
import { create_pdf_job_port, create_pdf_render_port } from './print/pdf_ports';
import { start_pdf_job } from './print/pdf_job_start';
import { mark_step } from './print/pdf_marks';
import { PdfPageRunner, type PdfJob } from './print/pdf_page_runner';
import { load_note_grammars, start_default_font_families } from './page_start';
import { invoke_command } from './shared/ipc';

mark_step('boot');
// The parse worker starts with the page: its script loads while the job is asked for. A note the
// page reads itself ends it.
const worker = start_parse_worker();
const started = start_pdf_job(
	() => invoke_command<PdfJob>('pdf_job'),
	(markdown) => worker.read(markdown)
);
void started.tree.then((tree) => {
	if (tree === null) worker.cancel();
});
// The font stacks name only the families this system has, as on every page (hooks.client.ts).
start_default_font_families();
const editor_port = create_editor_port({
	resolve_asset_url_for_folder: (folder, path) => folder_asset_url(folder, path) ?? path
});
// A failed load fails the render later.
editor_port.preload().then(
	() => mark_step('editor-code'),
	() => {}
);
// The grammars the note names load with the editor's code, not after the session asks for them.
started.job.then((job) => load_note_grammars(job.markdown)).catch(() => {});

const pane = document.getElementById('pdf-pane');
if (pane !== null) void new PdfPageRunner(create_pdf_job_port(), create_pdf_render_port(pane, editor_port)).run();
