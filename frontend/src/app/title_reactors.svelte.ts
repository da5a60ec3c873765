import { absolute_base_name } from '$shared/paths';
import type { StopReactor } from '../core/reactor';

export const APP_TITLE = 'Fennowick';

const DIRTY_MARK = '\u2218 ';
const TITLE_SEPARATOR = ' \u2014 ';

export function window_title_text(
	root: { readonly name: string } | null,
	tab: { readonly title: string; readonly is_dirty: boolean } | null
): string {
	if (root === null) return APP_TITLE;
	if (tab === null) return root.name;
	return `${tab.is_dirty ? DIRTY_MARK : ''}${tab.title}${TITLE_SEPARATOR}${root.name}`;
}

const DOCUMENT_EXTENSIONS = new Set(['md', 'markdown', 'mdown', 'mkd', 'mdx', 'txt']);

/** The file name without a document extension; a name that only is an extension stays whole. */
export function document_title_text(file_name: string): string {
	const dot = file_name.lastIndexOf('.');
	if (dot <= 0) return file_name;
	return DOCUMENT_EXTENSIONS.has(file_name.slice(dot + 1).toLowerCase()) ? file_name.slice(0, dot) : file_name;
}

export interface WindowTitleReactorInput {
	vault_store: { readonly vault: { readonly name: string } | null };
	tab_store: { readonly active_tab: { readonly title: string; readonly is_dirty: boolean } | null };
	set_window_title: (title: string) => unknown;
}

/** Sets the title on every change of its inputs, without waiting for the shell. */
export function window_title_reactor({
	vault_store,
	tab_store,
	set_window_title
}: WindowTitleReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			const title = window_title_text(vault_store.vault, tab_store.active_tab);
			Promise.resolve(set_window_title(title)).catch(() => {});
		});
	});
}

export interface DocumentTitleReactorInput {
	editor_store: { readonly open_note: { readonly meta: { readonly path: string } } | null };
	set_document_title: (title: string) => void;
}

/** With no open note the page keeps the title it has. */
export function document_title_reactor({ editor_store, set_document_title }: DocumentTitleReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			const note = editor_store.open_note;
			if (note !== null) set_document_title(document_title_text(absolute_base_name(note.meta.path)));
		});
	});
}
