// Node's own file modules for tests that read files of the machine, typed as far as they use them
// (the front end has no Node types).

export interface FolderEntry {
	name: string;
	parentPath: string;
	isFile(): boolean;
}

export interface NodeFiles {
	fs: {
		readdirSync(folder: string, options: { withFileTypes: true; recursive?: boolean }): FolderEntry[];
		readFileSync(file: string): Uint8Array;
		statSync(file: string): { size: number };
	};
	zlib: { gunzipSync(bytes: Uint8Array): Uint8Array };
}

export async function node_files(): Promise<NodeFiles> {
	const load = (name: string): Promise<unknown> => import(/* @vite-ignore */ name);
	const [fs, zlib] = await Promise.all([load('node:fs'), load('node:zlib')]);
	return { fs, zlib } as NodeFiles;
}

/** A thread of Node's own, running `code` (CommonJS) with `workerData`; typed as far as tests use it. */
export interface NodeWorker {
	once(event: 'message', listener: (message: unknown) => void): void;
	once(event: 'error', listener: (failure: Error) => void): void;
	terminate(): Promise<number>;
}

export type NodeWorkerClass = new (
	code: string,
	options: { eval: true; execArgv: string[]; workerData: unknown }
) => NodeWorker;

export async function node_worker_class(): Promise<NodeWorkerClass> {
	const name = 'node:worker_threads';
	const threads = (await import(/* @vite-ignore */ name)) as { Worker: NodeWorkerClass };
	return threads.Worker;
}

const DOC_NAME = /^(readme|changelog|history|changes|license|licence|contributing|security)(\.md|\.markdown)$/i;
const MAX_BYTES = 400_000;

/** The documentation files of the installed packages, one file per distinct text. */
export function package_documents(node: NodeFiles, modules: string): [string, string][] {
	const folders: string[] = [];
	for (const entry of node.fs.readdirSync(modules, { withFileTypes: true })) {
		if (entry.name.startsWith('.') || entry.isFile()) continue;
		const folder = `${modules}/${entry.name}`;
		if (entry.name.startsWith('@'))
			for (const inner of node.fs.readdirSync(folder, { withFileTypes: true })) folders.push(`${folder}/${inner.name}`);
		else folders.push(folder);
	}
	const seen = new Set<string>();
	const found: [string, string][] = [];
	for (const folder of folders.sort()) {
		let entries: FolderEntry[];
		try {
			entries = node.fs.readdirSync(folder, { withFileTypes: true });
		} catch {
			continue;
		}
		for (const entry of entries) {
			if (!entry.isFile() || !DOC_NAME.test(entry.name)) continue;
			const file = `${folder}/${entry.name}`;
			if (node.fs.statSync(file).size > MAX_BYTES) continue;
			const text = new TextDecoder().decode(node.fs.readFileSync(file));
			if (text.trim() === '' || seen.has(text)) continue;
			seen.add(text);
			found.push([file.slice(modules.length + 1), text]);
		}
	}
	return found;
}
