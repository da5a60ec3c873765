import { NodeSelection, Selection } from '@milkdown/prose/state';
import { describe, expect, it } from 'vitest';
import { type_keys, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

describe('typing beside a raw HTML block', () => {
	it('puts text typed at the start of a note that begins with one into a paragraph before it', async () => {
		const source = '<h1 align="center">Picomatch</h1>\n\n<p align="center">\nBlazing fast\n</p>\n\nText.\n';
		const { session, view } = await start(source);
		view.dispatch(view.state.tr.setSelection(Selection.atStart(view.state.doc)));
		expect(view.state.selection).toBeInstanceOf(NodeSelection);
		type_keys(view, 'Zq');
		expect(session.get_markdown()).toBe(`Zq\n\n${source}`);
		expect(view.state.selection.empty && view.state.selection.$from.parent.textContent).toBe('Zq');
	});

	it('keeps a selected block in the middle of a note too', async () => {
		const source = 'One.\n\n<div>\nx\n</div>\n\nTwo.\n';
		const { session, view } = await start(source);
		view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, view.state.doc.child(0).nodeSize)));
		type_keys(view, 'a');
		expect(session.get_markdown()).toBe('One.\n\na\n\n<div>\nx\n</div>\n\nTwo.\n');
	});
});
