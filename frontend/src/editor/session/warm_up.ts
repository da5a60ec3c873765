import { wait_for_idle } from '$shared/timing';
import { prefetch_grammars } from '../code_block/grammars';
import type { EditorPortOptions } from '../editor_types';
import { start_session } from './editor_session';

/** A short note with a block of each common kind, so that every node view and rule is met once. */
const SAMPLE = [
	'# Heading',
	'',
	'## Subheading',
	'',
	'Some *prose* with **bold** words, `inline code`, ~~struck~~ text and a [link](https://example.org).',
	'',
	'- first point',
	'- second point',
	'  - nested point',
	'',
	'1. first step',
	'2. second step',
	'',
	'- [ ] an open task',
	'- [x] a done task',
	'',
	'> A quoted remark.',
	'',
	'```',
	'plain code',
	'```',
	'',
	'| a | b |',
	'|---|---|',
	'| 1 | 2 |',
	'',
	'---',
	''
].join('\n');

const NO_EVENTS = { on_markdown_change: () => {}, on_dirty_state_change: () => {} };

/**
 * Makes and lays out one short note off screen, then takes it away. The window's first note
 * otherwise pays for everything done there the first time (the editor's code run before the
 * engine has compiled it, its styles matched, its fonts loaded): some 150 ms more than any later
 * note. The page lays it out in its next frame. Then fetches the highlighting grammars.
 */
export async function warm_up(options: EditorPortOptions): Promise<void> {
	const root = document.createElement('div');
	// Never seen, reached by the keyboard or read out; laid out at a pane's width.
	root.setAttribute('aria-hidden', 'true');
	root.inert = true;
	root.style.cssText = 'position:fixed;left:-10000px;top:0;width:48rem;height:40rem;overflow:hidden;contain:strict';
	document.body.append(root);
	try {
		const session = await start_session(
			{ root, initial_markdown: SAMPLE, note_path: '', vault_id: null, bullet_marker: '-', events: NO_EVENTS },
			options
		);
		try {
			await wait_for_idle();
		} finally {
			session.destroy();
		}
	} finally {
		root.remove();
	}
	await prefetch_grammars();
}
