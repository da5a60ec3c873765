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
