import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MarkdownTree } from '../editor/editor_types';
import type { NoteDoc } from '../notes/notes_types';
import type { WindowLaunch } from '../workspace/workspace_port';
import type { LaunchAheadPorts } from './launch_ahead';

type LaunchAheadModule = typeof import('./launch_ahead');

const ROOT = { root_id: 'root-1', root_path: '/notes', root_kind: 'folder' as const };
const FILE: WindowLaunch = { kind: 'file', file: { ...ROOT, note_path: 'note.md' } };
const NOTE = '# Plans\n\n```js\nconst a = 1;\n```\n';

function doc(markdown: string): NoteDoc {
	return {
		meta: { id: 'note.md', path: 'note.md', name: 'note', title: 'note', mtime_ms: 1, size_bytes: markdown.length },
		markdown
	};
}

interface Recorded {
	ports: LaunchAheadPorts;
	reads: string[];
	editor_loads: number;
	grammars: string[];
	/** What each reader started was given: the text it read, 'cancelled', or nothing yet. */
	readers: string[];
}

function tree_of(markdown: string): MarkdownTree {
	return { type: 'root', children: [{ type: 'html', value: markdown }] };
}

function ports(target: Promise<WindowLaunch | null>, note: () => Promise<NoteDoc> = async () => doc(NOTE)): Recorded {
	const recorded: Recorded = {
		ports: null as unknown as LaunchAheadPorts,
		reads: [],
		editor_loads: 0,
		grammars: [],
		readers: []
	};
	recorded.ports = {
		get_window_target: () => target,
		read_note: (root_id, note_path) => {
			recorded.reads.push(`${root_id}:${note_path}`);
			return note();
		},
		load_editor: async () => {
			recorded.editor_loads += 1;
		},
		load_grammars: async (markdown) => {
			recorded.grammars.push(markdown);
		},
		start_tree_reader: () => {
			const at = recorded.readers.push('') - 1;
			return {
				read: async (markdown) => {
					recorded.readers[at] = markdown;
					return tree_of(markdown);
				},
				cancel: () => {
					recorded.readers[at] = 'cancelled';
				}
			};
		}
	};
	return recorded;
}

let module: LaunchAheadModule;

beforeEach(async () => {
	// What it asked for is the page's own: every test is a page of its own.
	vi.resetModules();
	module = await import('./launch_ahead');
});

describe('launch_ahead', () => {
	it("asks for a file target's note before the target reaches its taker, and loads the editor and the note's grammars", async () => {
		let answer: (launch: WindowLaunch) => void = () => {};
		const recorded = ports(new Promise((resolve) => (answer = resolve)));
		const ahead = module.start_launch_ahead(recorded.ports);
		expect(recorded.reads).toEqual([]);
		answer(FILE);
		await expect(ahead.target).resolves.toEqual(FILE);
		expect(recorded.reads).toEqual(['root-1:note.md']);
		expect(recorded.editor_loads).toBe(1);
		expect(ahead.take_note('root-1', 'other.md')).toBeNull();
		await expect(ahead.take_note('root-1', 'note.md')).resolves.toEqual(doc(NOTE));
		expect(ahead.take_note('root-1', 'note.md')).toBeNull();
		expect(recorded.grammars).toEqual([NOTE]);
	});

	it.each<[string, Promise<WindowLaunch | null>, number]>([
		['no target', Promise.resolve(null), 0],
		['a root target', Promise.resolve({ kind: 'root', root: ROOT, awaiting_tabs: false }), 1],
		['a new file', Promise.resolve({ kind: 'new_file' }), 1]
	])('reads no note with %s', async (_case, target, editor_loads) => {
		const recorded = ports(target);
		const ahead = module.start_launch_ahead(recorded.ports);
		await ahead.target;
		expect(recorded.reads).toEqual([]);
		expect(recorded.editor_loads).toBe(editor_loads);
		expect(ahead.take_note('root-1', 'note.md')).toBeNull();
	});

	it('hands a failed read of the note to its taker, and loads no grammars', async () => {
		const recorded = ports(Promise.resolve(FILE), () => Promise.reject(new Error('not_found:')));
		const ahead = module.start_launch_ahead(recorded.ports);
		await ahead.target;
		await expect(ahead.take_note('root-1', 'note.md')).rejects.toThrow('not_found:');
		expect(recorded.grammars).toEqual([]);
	});

	it('has a worker read the tree of a note whose editor is made ahead, started with the target, for that very text and once', async () => {
		let answer: (launch: WindowLaunch) => void = () => {};
		let read: (note: NoteDoc) => void = () => {};
		const recorded = ports(
			new Promise((resolve) => (answer = resolve)),
			() => new Promise((resolve) => (read = resolve))
		);
		const ahead = module.start_launch_ahead(recorded.ports);
		answer(FILE);
		await ahead.target;
		// Its code loads while the text is on its way.
		expect(recorded.readers).toEqual(['']);
		read(doc(NOTE));
		await ahead.take_note('root-1', 'note.md');
		expect(recorded.readers).toEqual([NOTE]);
		expect(ahead.take_tree(`${NOTE}more`)).toBeNull();
		await expect(ahead.take_tree(NOTE)).resolves.toEqual(tree_of(NOTE));
		expect(ahead.take_tree(NOTE)).toBeNull();
	});

	const LONG_NOTE = `${'A paragraph of a long note.\n\n'.repeat(1_200)}`;
	it.each<[string, WindowLaunch, () => Promise<NoteDoc>, string[]]>([
		[
			'a note of a vault, opened with the vault',
			{ kind: 'file', file: { ...ROOT, root_kind: 'vault', note_path: 'note.md' } },
			async () => doc(NOTE),
			[]
		],
		['a note that opens first screen first', FILE, async () => doc(LONG_NOTE), ['cancelled']],
		['a note that could not be read', FILE, () => Promise.reject(new Error('not_found:')), ['cancelled']]
	])('reads no tree ahead for %s', async (_case, launch, read, readers) => {
		const recorded = ports(Promise.resolve(launch), read);
		const ahead = module.start_launch_ahead(recorded.ports);
		await ahead.target;
		await ahead.take_note('root-1', 'note.md')?.catch(() => {});
		expect(recorded.readers).toEqual(readers);
		expect(ahead.take_tree(NOTE)).toBeNull();
		expect(ahead.take_tree(LONG_NOTE)).toBeNull();
	});

	it('settles the tree to null when the read fails or is not in soon after the take: the editor reads the text then', async () => {
		vi.useFakeTimers();
		try {
			const failing = ports(Promise.resolve(FILE));
			failing.ports.start_tree_reader = () => ({
				read: () => Promise.reject(new Error('the parse worker failed')),
				cancel: () => {}
			});
			const failed = module.start_launch_ahead(failing.ports);
			await failed.target;
			await failed.take_note('root-1', 'note.md');
			await expect(failed.take_tree(NOTE)).resolves.toBeNull();

			vi.resetModules();
			module = await import('./launch_ahead');
			let finish: (tree: MarkdownTree) => void = () => {};
			const slow = ports(Promise.resolve(FILE));
			slow.ports.start_tree_reader = () => ({
				read: () => new Promise((resolve) => (finish = resolve)),
				cancel: () => {}
			});
			const late = module.start_launch_ahead(slow.ports);
			await late.target;
			await late.take_note('root-1', 'note.md');
			const taken = late.take_tree(NOTE);
			let settled: MarkdownTree | null | undefined;
			void taken?.then((tree) => (settled = tree));
			await vi.advanceTimersByTimeAsync(module.TREE_WAIT_MS - 1);
			expect(settled).toBeUndefined();
			await vi.advanceTimersByTimeAsync(1);
			expect(settled).toBeNull();
			finish(tree_of(NOTE));
		} finally {
			vi.useRealTimers();
		}
	});

	it('passes a failed target request on to its taker', async () => {
		const recorded = ports(Promise.reject(new Error('no window')));
		const ahead = module.start_launch_ahead(recorded.ports);
		await expect(ahead.target).rejects.toThrow('no window');
		expect(recorded.reads).toEqual([]);
		expect(recorded.editor_loads).toBe(0);
	});

	it('hands nothing to the start of a page that asked nothing', () => {
		expect(module.take_launch_ahead()).toBeNull();
	});

	it('is started once, and taken once', () => {
		const recorded = ports(Promise.resolve(FILE));
		const ahead = module.start_launch_ahead(recorded.ports);
		expect(module.start_launch_ahead(recorded.ports)).toBe(ahead);
		expect(module.take_launch_ahead()).toBe(ahead);
		expect(module.take_launch_ahead()).toBeNull();
	});
});
