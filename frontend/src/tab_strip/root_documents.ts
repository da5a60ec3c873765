import { toast } from 'svelte-sonner';
import { strip_invoke_prefix } from '$shared/errors';
import { is_blank_draft } from '../documents/document_naming';
import type { SessionService } from '../tabs/session_service';
import { bring_active_tab_into_editor, type TabShowInput } from './show_tab';

const SESSION_MOVED_PREFIX = 'vault_session_moved:';

export interface RootDocumentsInput extends TabShowInput {
	session_service: Pick<
		SessionService,
		| 'claim_window_session'
		| 'load_latest_session'
		| 'restore_latest_session'
		| 'save_latest_session'
		| 'hold_saves'
		| 'release_saves'
	>;
	/** A new untitled draft as the window's newest tab. */
	create_blank_draft: () => Promise<void>;
}

export interface RestoreOptions {
	/** End on an empty untitled document even when the restored session has another one active. */
	ensure_blank_draft?: boolean;
	/** Leave the window without a document when no session was restored (tabs are on their way). */
	skip_blank_draft?: boolean;
}

/** A stored session that could not be used was moved aside: the user learns where it went. */
function report_session_failure(error: string): void {
	const text = strip_invoke_prefix(error);
	if (text.startsWith(SESSION_MOVED_PREFIX)) {
		const moved_to = text.slice(SESSION_MOVED_PREFIX.length).trim();
		toast.error('The saved tabs could not be read', {
			description: `The file was moved to ${moved_to}`,
			duration: 10_000
		});
	}
}

/**
 * The window's documents as it changes root: the tabs of the previous root go before the new one
 * is claimed, the session follows the back end's answer to the claim, and the root's stored tabs
 * come back once its tree is shown.
 */
export function create_root_documents(input: RootDocumentsInput) {
	const { tab_store, editor_store, session_service } = input;
	return {
		/** Nothing is saved for the new root before its claim is answered and its session read. */
		leave_root(): void {
			session_service.hold_saves();
			tab_store.reset();
			editor_store.clear_open_note();
			session_service.claim_window_session(false);
		},

		claim_session(owns: boolean): void {
			session_service.claim_window_session(owns);
		},

		/** Saves the root's tabs before the window leaves it. */
		save_session(): Promise<void> {
			return session_service.save_latest_session();
		},

		async restore({ ensure_blank_draft = false, skip_blank_draft = false }: RestoreOptions = {}): Promise<void> {
			try {
				const session = await session_service.load_latest_session({ on_error: report_session_failure });
				if (session !== null) await session_service.restore_latest_session(session);
			} finally {
				session_service.release_saves();
			}
			if (tab_store.has_tabs) {
				await bring_active_tab_into_editor(input);
				if (ensure_blank_draft && !is_blank_draft(editor_store.open_note)) await input.create_blank_draft();
				return;
			}
			if (!skip_blank_draft) await input.create_blank_draft();
		}
	};
}

export type RootDocuments = ReturnType<typeof create_root_documents>;
