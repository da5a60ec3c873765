import { type Command, type EditorState, TextSelection } from '@milkdown/prose/state';
import { $useKeymap } from '@milkdown/utils';

interface CodeBounds {
	start: number;
	end: number;
}

/** The text range of the code block holding both ends of the selection, or null. */
function code_bounds(state: EditorState): CodeBounds | null {
	const { $from, $to } = state.selection;
	if (!$from.sameParent($to) || $from.parent.type.name !== 'code_block') return null;
	const start = $from.start();
	return { start, end: start + $from.parent.content.size };
}

function select(to_selection: (state: EditorState, bounds: CodeBounds) => TextSelection, scroll: boolean): Command {
	return (state, dispatch) => {
		const bounds = code_bounds(state);
		if (bounds === null) return false;
		const selection = to_selection(state, bounds);
		if (selection.eq(state.selection)) return false;
		if (dispatch) {
			const tr = state.tr.setSelection(selection);
			dispatch(scroll ? tr.scrollIntoView() : tr);
		}
		return true;
	};
}

const select_code: Command = (state, dispatch) => {
	const bounds = code_bounds(state);
	if (bounds === null) return false;
	// An empty block keeps the key, so the whole document is not selected by accident.
	if (bounds.start === bounds.end) return true;
	return select((s, { start, end }) => TextSelection.create(s.doc, start, end), false)(state, dispatch);
};

const caret_at = (edge: 'start' | 'end') =>
	select((state, bounds) => TextSelection.create(state.doc, bounds[edge]), true);
const select_to = (edge: 'start' | 'end') =>
	select((state, bounds) => TextSelection.create(state.doc, state.selection.anchor, bounds[edge]), true);

const START_KEYS = ['Meta-ArrowUp', 'Ctrl-Home'];
const END_KEYS = ['Meta-ArrowDown', 'Ctrl-End'];
const shifted = (keys: string[]) => keys.map((key) => `Shift-${key}`);

export const code_block_bounds_keymap = $useKeymap('codeBlockBounds', {
	SelectCode: { shortcuts: 'Mod-a', priority: 100, command: () => select_code },
	CaretToCodeStart: { shortcuts: START_KEYS, command: () => caret_at('start') },
	CaretToCodeEnd: { shortcuts: END_KEYS, command: () => caret_at('end') },
	SelectToCodeStart: { shortcuts: shifted(START_KEYS), command: () => select_to('start') },
	SelectToCodeEnd: { shortcuts: shifted(END_KEYS), command: () => select_to('end') }
});
