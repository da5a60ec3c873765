import type { Node } from '@milkdown/prose/model';
import type { NodeView, ViewMutationRecord } from '@milkdown/prose/view';
import { codeBlockSchema } from '@milkdown/preset-commonmark';
import { $view } from '@milkdown/utils';

/**
 * A code block of a note that is only read: the code in the editor's own boxes, without the
 * header, the buttons and the height handle that serve editing (a print hides them anyway, but
 * each would still be built, styled and laid out, many times over in a long note).
 */
export class ReadingCodeBlockView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLElement;
	#node: Node;

	constructor(node: Node) {
		this.#node = node;
		this.dom = document.createElement('div');
		this.dom.className = 'code-block-wrapper';
		const body = document.createElement('div');
		body.className = 'code-block-body';
		const pre = document.createElement('pre');
		this.contentDOM = document.createElement('code');
		pre.append(this.contentDOM);
		body.append(pre);
		this.dom.append(body);
		this.#show_language();
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		this.#node = node;
		this.#show_language();
		return true;
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		return !this.contentDOM.contains(mutation.target);
	}

	#show_language(): void {
		const language = this.#node.attrs.language;
		this.contentDOM.className = typeof language === 'string' && language !== '' ? `language-${language}` : '';
	}
}

export const reading_code_block_view = $view(codeBlockSchema.node, () => (node) => new ReadingCodeBlockView(node));
