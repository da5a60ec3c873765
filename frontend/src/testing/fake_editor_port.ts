// An editor port without an editor, for the host's tests: each session records what it was asked.
import type { EditorPort, EditorSession, SessionStartArgs } from '../editor/editor_types';

export interface FakeSession extends EditorSession {
	readonly args: SessionStartArgs;
	readonly calls: string[];
	markdown: string;
	destroyed: boolean;
	unsaved_input: boolean;
	/** What `ms_since_last_edit` answers. */
	quiet_ms: number | null;
}

export function fake_session(args: SessionStartArgs): FakeSession {
	const calls: string[] = [];
	const record = (name: string) => () => void calls.push(name);
	let revision = 0;
	const session: FakeSession = {
		args,
		calls,
		markdown: args.initial_markdown,
		destroyed: false,
		unsaved_input: false,
		quiet_ms: null,
		destroy: () => {
			calls.push('destroy');
			session.destroyed = true;
		},
		set_markdown: (markdown) => {
			calls.push(`set_markdown:${markdown}`);
			session.markdown = markdown;
		},
		get_markdown: () => session.markdown,
		capture_markdown: () => ({ markdown: session.markdown, revision: ++revision }),
		settle: () => null,
		set_code_block_heights: record('set_code_block_heights'),
		get_code_block_heights: () => [],
		restore_view_state: record('restore_view_state'),
		insert_text_at_cursor: (text) => void calls.push(`insert:${text}`),
		type_text: (text) => void calls.push(`type:${text}`),
		rewrite_image_sources: () => false,
		images: () => [],
		run_history: (step) => void calls.push(`history:${step}`),
		reset_table_column_widths: record('reset_table_column_widths'),
		set_selection: (anchor, head) => void calls.push(`select:${anchor}-${head}`),
		list_headings: () => [],
		reveal_heading: record('reveal_heading'),
		mark_clean: (at) => void calls.push(at === undefined ? 'mark_clean' : `mark_clean:${at}`),
		is_dirty: () => false,
		highlighted: async () => {},
		ms_since_last_edit: () => session.quiet_ms,
		holds_unsaved_input: () => session.unsaved_input,
		set_bullet_marker: (marker) => void calls.push(`bullet:${marker}`),
		rename_buffer: (from, to) => void calls.push(`rename:${from}->${to}`),
		focus: record('focus'),
		whole: () => null,
		update_find_state: (query, index, reveal = true) =>
			void calls.push(`find:${query}:${index}${reveal ? '' : ':quiet'}`)
	};
	return session;
}

export interface FakeEditorPort extends EditorPort {
	readonly sessions: FakeSession[];
	/** While set, new sessions wait for `release`. */
	hold: boolean;
	release(): void;
}

export function fake_editor_port(): FakeEditorPort {
	const waiting: (() => void)[] = [];
	const port: FakeEditorPort = {
		sessions: [],
		hold: false,
		release: () => {
			for (const go of waiting.splice(0)) go();
		},
		start_session: async (args) => {
			if (port.hold) await new Promise<void>((resolve) => waiting.push(resolve));
			const session = fake_session(args);
			port.sessions.push(session);
			return session;
		}
	};
	return port;
}
