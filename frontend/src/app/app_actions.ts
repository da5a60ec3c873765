import { toast } from 'svelte-sonner';
import { error_text, strip_invoke_prefix } from '$shared/errors';
import { keyed_write_queue } from '$shared/keyed_write_queue';
import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import {
	apply_opened_vault,
	apply_root_layout,
	claim_window_root,
	read_root_layout,
	type EnterOpenedVaultOptions
} from '../vault/enter_opened_vault';
import type { OpenedVaultSettings } from '../vault/vault_types';
import type { MarkdownTree, OpenNote } from '../editor/editor_types';
import { VAULT_SETTING_DEFAULTS } from '../settings/settings_schema';
import { ACTION_IDS } from '../core/action_ids';
import type { ModuleContext } from './app_types';
import { idle_close_window, tab_close_question } from '../core/ui_dialogs';
import type { LaunchRoot, OpenedFile, WindowLaunch } from '../workspace/workspace_port';
import { adopt_handed_off_tabs } from '../tab_strip/adopt_handed_off_tabs';
import { take_launch_ahead } from './launch_ahead';

const log = create_logger('app_actions');

// A note up to this size gets its editor about as fast as the workspace mounts; a larger one shows
// in the workspace behind the editor's loading overlay.
const COVERED_EDITOR_CHARS = 64_000;

type AppActionsContext = ModuleContext<
	'ui' | 'settings' | 'vault' | 'tab' | 'editor',
	'workspace' | 'vault' | 'settings' | 'recent_files' | 'root_documents' | 'session' | 'note' | 'editor'
>;

/** The document window's own life: start-up, queued work from other windows, and closing. */
export function register_app_actions(context: AppActionsContext): void {
	register_start_actions(context);
	register_new_file_action(context);
	register_close_window_actions(context);
}

/** The window's start: its root and first note, then the files and tabs other windows queued for it. */
function register_start_actions(context: AppActionsContext): void {
	const { registry, stores, services, default_mount_config } = context;
	const ui = stores.ui;
	const workspace = services.workspace;
	const vault_service = services.vault;
	// Two runs never overlap; a later run takes whatever arrived meanwhile.
	const run_serially = keyed_write_queue();

	const settings = stores.settings;

	const show_no_vault_settings = () => settings.set_vault(null, { ...VAULT_SETTING_DEFAULTS });

	const reset_for_root = () => {
		ui.reset_for_new_vault();
		show_no_vault_settings();
	};

	const shows_dashboard_on_open = () => settings.global.show_vault_dashboard_on_open;

	const load_settings = async () => {
		const [recent_command_ids] = await Promise.all([
			services.settings.load_recent_command_ids(),
			registry.execute(ACTION_IDS.settings_load),
			services.recent_files.load()
		]);
		ui.load_recent_command_ids(recent_command_ids);
	};

	const enter_opened_vault = async (vault_settings: OpenedVaultSettings, options: EnterOpenedVaultOptions = {}) => {
		await apply_opened_vault(context, vault_settings, options);
		if (shows_dashboard_on_open()) await registry.execute(ACTION_IDS.ui_open_vault_dashboard);
	};

	// A root the window opens itself supersedes a vault change in flight, whose open then answers
	// stale and leaves the change state as it is: its loading state ends here.
	const supersede_vault_change = () => {
		if (ui.change_vault.is_loading) ui.change_vault = { ...ui.change_vault, is_loading: false };
	};

	/** False when the vault did not open; a failure is the start-up's error, which the launcher shows. */
	const open_vault_by_path = async (path: string, options: EnterOpenedVaultOptions = {}): Promise<boolean> => {
		const opening = vault_service.change_vault_by_path(path);
		supersede_vault_change();
		const result = await opening;
		if (result.status === 'opened') {
			await enter_opened_vault(result.vault_settings, options);
			return true;
		}
		if (result.status === 'failed') ui.startup = { status: 'error', error: result.error };
		return false;
	};

	const mount_folder_root = async (root: LaunchRoot) => {
		vault_service.open_file_root(root);
		supersede_vault_change();
		// Read while the root is claimed; applied once the window has reset for it.
		const apply_layout = read_root_layout(context);
		await claim_window_root(context);
		return apply_layout;
	};

	// The tree fills in beside the note; nothing on the way to the note waits for it.
	const refresh_tree = () => void registry.execute(ACTION_IDS.folder_refresh_tree);

	const enter_folder_root = async (root: LaunchRoot) => {
		const apply_layout = await mount_folder_root(root);
		reset_for_root();
		await apply_layout();
		refresh_tree();
	};

	// The note of a file target, read while the settings load, and its tree read off the page's thread.
	let reading_ahead: {
		file: OpenedFile;
		note: Promise<OpenNote | null>;
		tree: (markdown: string) => Promise<MarkdownTree | null> | null;
	} | null = null;

	const open_in_folder_root = async (file: OpenedFile) => {
		const reading = reading_ahead?.file === file ? reading_ahead : null;
		reading_ahead = null;
		const ahead = reading?.note ?? null;
		const mounting = mount_folder_root(file);
		// Its editor is made while the root is claimed, before the workspace is there to hold it.
		const preparing = ahead?.then((note) => {
			if (note === null || stores.vault.vault?.id !== file.root_id) return false;
			const tree = reading?.tree(note.markdown) ?? null;
			if (tree === null) services.editor.prepare(note);
			else services.editor.prepare(note, tree);
			return note.markdown.length <= COVERED_EDITOR_CHARS;
		});
		const apply_layout = await mounting;
		reset_for_root();
		if (registry.has(ACTION_IDS.note_open)) {
			await registry.execute(ACTION_IDS.note_open, { note_path: file.note_path, cleanup_if_missing: true });
		}
		refresh_tree();
		await apply_layout();
		// The window stays covered until a small note's editor is made: the workspace and the note then
		// come on screen in one frame, where the workspace alone first cost the page a frame of its own.
		if (await preparing) await services.editor.until_prepared();
	};

	const open_root_target = async (root: LaunchRoot, awaiting_tabs: boolean) => {
		if (root.root_kind === 'vault') await open_vault_by_path(root.root_path, { skip_blank_draft: awaiting_tabs });
		else await enter_folder_root(root);
	};

	const open_file_target = async (file: OpenedFile) => {
		if (file.root_kind !== 'vault') {
			await open_in_folder_root(file);
			return;
		}
		// The file becomes the window's document: no blank draft beside it.
		if (!(await open_vault_by_path(file.root_path, { skip_blank_draft: true }))) return;
		// The file itself, once the window shows its root.
		if (stores.vault.vault !== null && registry.has(ACTION_IDS.note_open)) {
			await registry.execute(ACTION_IDS.note_open, { note_path: file.note_path, cleanup_if_missing: true });
		}
	};

	const open_target = async (target: WindowLaunch) => {
		if (target.kind === 'new_file') await registry.execute(ACTION_IDS.app_new_file);
		else if (target.kind === 'root') await open_root_target(target.root, target.awaiting_tabs);
		else await open_file_target(target.file);
	};

	const start_without_target = async () => {
		const answer = await vault_service.initialize(default_mount_config);
		if (answer.status === 'error') {
			ui.startup = { status: 'error', error: answer.error };
			return;
		}
		if (default_mount_config.reset_app_state) reset_for_root();
		if (!shows_dashboard_on_open()) {
			await registry.execute(ACTION_IDS.vault_new_scratch_file);
			return;
		}
		if (answer.has_vault) {
			await enter_opened_vault(answer.vault_settings);
			return;
		}
		// Without a vault the launcher shows.
		show_no_vault_settings();
		await apply_root_layout(context);
	};

	registry.register({
		id: ACTION_IDS.app_mount_file_root,
		label: 'Mount File Root',
		execute: async (path) => {
			if (typeof path !== 'string' || path === '') return;
			const result = await workspace.resolve_file(path);
			if (result.status === 'failed') {
				if (strip_invoke_prefix(result.error).startsWith('not_found:')) {
					void services.recent_files.forget(path);
					toast.error('File no longer exists');
				} else {
					toast.error(result.error);
				}
				return;
			}
			await open_file_target(result.file);
		}
	});

	registry.register({
		id: ACTION_IDS.app_open_pending_files,
		label: 'Open Pending Files',
		// A window that cannot open a note leaves the files queued for the back end.
		when: () => registry.has(ACTION_IDS.note_open_absolute),
		execute: () =>
			run_serially(ACTION_IDS.app_open_pending_files, async () => {
				// The end of the start-up runs this again once the window has its root.
				if (ui.startup.status === 'loading') return;
				const paths = await workspace.take_pending_files();
				for (const path of paths) await registry.execute(ACTION_IDS.note_open_absolute, path);
			})
	});

	registry.register({
		id: ACTION_IDS.app_adopt_handed_off_tabs,
		label: 'Adopt Handed Off Tabs',
		execute: () =>
			run_serially(ACTION_IDS.app_adopt_handed_off_tabs, async () => {
				if (ui.startup.status === 'loading') return;
				await adopt_handed_off_tabs({
					workspace_service: workspace,
					session_service: services.session,
					tab_store: stores.tab,
					editor_store: stores.editor,
					ui_store: ui,
					editor_service: services.editor,
					note_service: services.note
				});
			})
	});

	registry.register({
		id: ACTION_IDS.app_mounted,
		label: 'App Mounted',
		execute: async () => {
			ui.startup = { status: 'loading', error: null };
			void workspace.show_window();
			try {
				// The page's start may have asked already, while the route loaded.
				const asked = take_launch_ahead();
				const reading_target =
					asked === null ? workspace.get_window_target() : asked.target.catch(() => workspace.get_window_target());
				// A window with a target shows a note soon: its code loads meanwhile, not after the shell is up.
				void reading_target.then((target) => {
					if (target === null) return;
					services.editor.preload();
					// Its text is on its way while the settings load and the root is claimed.
					if (target.kind !== 'file') return;
					const { root_id, note_path } = target.file;
					const note = services.note.read_ahead(root_id, note_path, asked?.take_note(root_id, note_path) ?? undefined);
					const tree = (markdown: string) => asked?.take_tree(markdown) ?? null;
					reading_ahead = { file: target.file, note, tree };
				});
				const [target] = await Promise.all([reading_target, load_settings()]);
				if (target === null) await start_without_target();
				else await open_target(target);
				if (ui.startup.status !== 'error') ui.startup = { status: 'idle', error: null };
				await registry.execute(ACTION_IDS.app_open_pending_files);
				await registry.execute(ACTION_IDS.app_adopt_handed_off_tabs);
			} catch (failure) {
				const text = error_text(failure);
				log.error('App mount failed', { error: text });
				ui.startup = { status: 'error', error: text };
			}
		}
	});
}

/** A new document: a draft of the open vault, or a scratch file without one. */
function register_new_file_action({ registry, stores }: AppActionsContext): void {
	const new_file_action = () =>
		stores.vault.vault === null ? ACTION_IDS.vault_new_scratch_file : ACTION_IDS.note_create;
	registry.register({
		id: ACTION_IDS.app_new_file,
		label: 'New File',
		when: () => registry.has(new_file_action()),
		execute: () => registry.execute(new_file_action())
	});
}

/** Closing the window: asked first when the settings say so, unsaved tabs answered for. */
function register_close_window_actions({ registry, stores, services }: AppActionsContext): void {
	const ui = stores.ui;
	const settings = stores.settings;
	const workspace = services.workspace;

	const confirm_close_window = async () => {
		if (!detect_platform().is_desktop_shell || ui.close_window.is_closing) return;
		// A vault session keeps unsaved tabs for the next start; without one they are asked about.
		const dirty = services.session.keeps_unsaved_tabs() ? [] : stores.tab.get_dirty_tabs();
		if (dirty.length > 0) {
			ui.close_window = idle_close_window();
			ui.tab_close_confirm = tab_close_question(dirty, 'window', null);
			return;
		}
		ui.close_window = { confirm_open: false, is_closing: true };
		// Whatever happens here, the window closes.
		try {
			await services.settings.save_ui_layout(stores.vault.vault?.id ?? null, ui.ui_layout);
		} catch (failure) {
			log.error('Saving before close failed', { error: error_text(failure) });
		}
		// Never rejects: a failure is logged by the session service. Every unsaved tab was answered
		// for: a window without the session leaves none of them in it.
		await services.session.save_latest_session({ closing: true });
		const result = await workspace.destroy_window();
		if (result.status === 'failed') {
			services.session.stay_open();
			ui.close_window = idle_close_window();
			log.error('Closing the window failed', { error: result.error });
		}
	};

	registry.register({
		id: ACTION_IDS.app_close_window,
		label: 'Close Window',
		execute: async () => {
			if (!settings.global.confirm_window_close) {
				await confirm_close_window();
				return;
			}
			if (ui.close_window.is_closing) return;
			ui.close_window = { confirm_open: true, is_closing: false };
		}
	});

	registry.register({
		id: ACTION_IDS.app_confirm_close_window,
		label: 'Confirm Close Window',
		execute: confirm_close_window
	});

	registry.register({
		id: ACTION_IDS.app_cancel_close_window,
		label: 'Cancel Close Window',
		execute: () => {
			ui.close_window = idle_close_window();
		}
	});
}
