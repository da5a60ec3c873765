import type { Mark, ResolvedPos } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';

// The address a bare link in the text stands for: itself, or with the scheme the Markdown reader
// gives a "www." link or an e-mail address.
const bare_targets = (text: string) => [text, `http://${text}`, `mailto:${text}`];

/** The link that ends right before the position, when its text is its own address; else null. */
function bare_link_ending_at($pos: ResolvedPos): Mark | null {
	if ($pos.textOffset !== 0) return null;
	const before = $pos.nodeBefore;
	const link = before?.isText ? before.marks.find((mark) => mark.type.name === 'link') : undefined;
	if (link === undefined || (($pos.nodeAfter?.isText ?? false) && link.isInSet($pos.nodeAfter!.marks))) return null;
	let text = '';
	for (let index = $pos.index() - 1; index >= 0; index -= 1) {
		const child = $pos.parent.child(index);
		if (!child.isText || !link.isInSet(child.marks)) break;
		text = child.text + text;
	}
	// A bare one takes what is typed at its end, as its address does in the file.
	return link.attrs.bare !== true && bare_targets(text).includes(String(link.attrs.href)) ? link : null;
}

/**
 * Text typed right after a link in angle brackets, whose text is its address, stays outside the
 * link. Taken into it, the link's text would no longer be its address, and the note would be
 * written back with the address turned into `[text](address)`.
 */
export const autolink_end_plugin = $prose(
	() =>
		new Plugin({
			key: new PluginKey('autolink-end'),
			props: {
				handleTextInput: (view, from, to, text) => {
					const { state } = view;
					if (from !== to || state.storedMarks !== null) return false;
					const link = bare_link_ending_at(state.doc.resolve(from));
					if (link === null) return false;
					view.dispatch(state.tr.insertText(text, from, to).removeMark(from, from + text.length, link));
					return true;
				}
			}
		})
);
