#!/usr/bin/env node
// Fails on an include or import that reaches up a layer.
//
// Back end, from the bottom, one folder of backend/src/ each: base (the result type, JSON, text
// and file primitives), platform, shared, features, then the GTK shell (platform/gtk/) and the
// application (app/). Each layer includes only itself and the layers below it; the GTK shell
// sits on the platform alone; the folders within a layer (features/notes, features/workspace,
// ...) include each other without cycles. The in-house libraries (backend/quillgrid/) sit below
// every layer and include nothing but their own files.
//
// Front end: `shared/` is the bottom and imports no feature or app code; the folders of src/, and
// the folders within each folder (editor/'s session, table, plugins, ...), import each other
// without cycles; only tests import `testing/`, the test doubles.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const failures = [];
// `--backend` or `--frontend` checks one side only; no flag checks both.
const sides = process.argv.slice(2);
const check_backend = sides.length === 0 || sides.includes('--backend');
const check_frontend = sides.length === 0 || sides.includes('--frontend');

function walk(folder, accept) {
	const found = [];
	for (const name of readdirSync(folder)) {
		if (name === 'node_modules' || name === '.svelte-kit') continue;
		const path = join(folder, name);
		if (statSync(path).isDirectory()) found.push(...walk(path, accept));
		else if (accept(path)) found.push(path);
	}
	return found;
}

// An include or import between two files is an edge between the two folders that hold them below
// the innermost folder holding both: `features/notes/a.cpp` including `features/workspace/b.hpp`
// is notes -> workspace within features/, `editor/session/a.ts` importing `shared/c.ts` is
// editor -> shared within src/. Files directly in that folder stand above its folders and make
// no edge.
function folder_edge(from, to) {
	const a = from.split('/');
	const b = to.split('/');
	let depth = 0;
	while (depth < a.length - 1 && depth < b.length - 1 && a[depth] === b[depth]) depth += 1;
	if (depth >= a.length - 1 || depth >= b.length - 1) return null;
	return { parent: a.slice(0, depth).join('/'), from: a[depth], to: b[depth] };
}

// Any cycle between the folders of one parent, reported once with one file of each edge.
function report_cycles(label, edges) {
	for (const [parent, folders] of edges) {
		const state = new Map();
		const stack = [];
		const name = (folder) => (parent === '' ? folder : `${parent}/${folder}`);
		const visit = (folder) => {
			state.set(folder, 'open');
			stack.push(folder);
			for (const [next] of folders.get(folder) ?? []) {
				if (state.get(next) === 'open') {
					const cycle = stack.slice(stack.indexOf(next)).concat(next);
					const via = cycle
						.slice(0, -1)
						.map((at, i) => `${name(at)} -> ${name(cycle[i + 1])} (${folders.get(at).get(cycle[i + 1])})`);
					failures.push(`${label}: ${via.join(', ')}`);
				} else if (!state.has(next)) {
					visit(next);
				}
			}
			stack.pop();
			state.set(folder, 'done');
		};
		for (const folder of folders.keys()) if (!state.has(folder)) visit(folder);
	}
}

// Records the edge between the folders of two files in `edges[parent]`, with the first file that makes it.
function add_edge(edges, from, to) {
	const edge = folder_edge(from, to);
	if (edge === null) return;
	if (!edges.has(edge.parent)) edges.set(edge.parent, new Map());
	const folders = edges.get(edge.parent);
	if (!folders.has(edge.from)) folders.set(edge.from, new Map());
	if (!folders.get(edge.from).has(edge.to)) folders.get(edge.from).set(edge.to, from);
}

// ---- back end -------------------------------------------------------------------------------

const IN_HOUSE = ['quillgrid'];

// An include path's layer; the in-house libraries are included by their own include root.
function backend_layer(path) {
	if (IN_HOUSE.some((library) => path.startsWith(`${library}/`))) return 'in_house';
	if (path.startsWith('base/')) return 'base';
	if (path.startsWith('platform/gtk/')) return 'shell';
	if (path.startsWith('platform/')) return 'platform';
	if (path.startsWith('shared/')) return 'shared';
	if (path.startsWith('features/')) return 'features';
	if (path.startsWith('app/') || path === 'main.cpp') return 'app';
	return null;
}

const BACKEND_ALLOWED = {
	base: ['in_house', 'base'],
	platform: ['in_house', 'base', 'platform'],
	shell: ['in_house', 'base', 'platform', 'shell'],
	shared: ['in_house', 'base', 'platform', 'shared'],
	features: ['in_house', 'base', 'platform', 'shared', 'features'],
	app: ['in_house', 'base', 'platform', 'shell', 'shared', 'features', 'app']
};

const backend_src = join(root, 'backend/src');
// Within a layer too (the folders of features/, ...), folders include each other without cycles.
const backend_edges = new Map();
for (const file of check_backend ? walk(backend_src, (path) => /\.(cpp|hpp|h)$/.test(path)) : []) {
	const from = relative(backend_src, file);
	const layer = backend_layer(from);
	if (layer === null) continue;
	const lines = readFileSync(file, 'utf8').split('\n');
	lines.forEach((line, index) => {
		const match = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
		if (!match) return;
		const target = backend_layer(match[1]);
		if (target !== null && !BACKEND_ALLOWED[layer].includes(target)) {
			failures.push(`backend/src/${from}:${index + 1}: the ${layer} layer includes ${match[1]} (${target})`);
		}
		if (target !== null) add_edge(backend_edges, from, match[1]);
	});
}
report_cycles('backend: include cycle between folders', backend_edges);

// An in-house library includes its own public headers (`quillgrid/...` under its include root)
// and the files of its own folder, nothing else with quotes.
for (const library of check_backend ? IN_HOUSE : []) {
	const folder = join(root, 'backend', library);
	for (const file of walk(folder, (path) => /\.(cpp|hpp|h)$/.test(path))) {
		const from = relative(join(root, 'backend'), file);
		readFileSync(file, 'utf8')
			.split('\n')
			.forEach((line, index) => {
				const match = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
				if (!match) return;
				const own_public = match[1].startsWith(`${library}/`) && existsSync(join(folder, 'include', match[1]));
				const own_file = resolve(dirname(file), match[1]);
				const own_relative = own_file.startsWith(folder + '/') && existsSync(own_file);
				const own_source = existsSync(join(folder, 'src', match[1]));
				if (!own_public && !own_relative && !own_source) {
					failures.push(`backend/${from}:${index + 1}: ${library} includes ${match[1]}, which is not its own`);
				}
			});
	}
}

// ---- front end ------------------------------------------------------------------------------

const frontend_src = join(root, 'frontend/src');
const IMPORT =
	/(?:^|\s)(?:import|export)\s[^'"]*?from\s+['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|^\s*import\s+['"]([^'"]+)['"]/gm;

// The top folder of a source file: `shared`, `app`, `vault`, ... (files directly under src/ and
// the routes stand above every folder).
function top_folder(path) {
	const parts = path.split('/');
	return parts.length > 1 ? parts[0] : null;
}

// `edges[parent]` maps each folder of that parent to the folders it imports, with one file that does.
const edges = new Map();
for (const file of check_frontend ? walk(frontend_src, (path) => /\.(ts|svelte|js)$/.test(path)) : []) {
	const from = relative(frontend_src, file);
	if (/\.test\.ts$/.test(from) || from.startsWith('testing/')) continue;
	const folder = top_folder(from);
	if (folder === null || folder === 'routes') continue;
	const text = readFileSync(file, 'utf8');
	for (const match of text.matchAll(IMPORT)) {
		const spec = match[1] ?? match[2] ?? match[3];
		if (!spec.startsWith('.') && !spec.startsWith('$lib/')) continue;
		const target_path = spec.startsWith('$lib/')
			? spec.slice('$lib/'.length)
			: relative(frontend_src, resolve(dirname(file), spec));
		const target = top_folder(target_path);
		if (target === null || target.startsWith('..')) continue;
		if (target !== folder && folder === 'shared')
			failures.push(`frontend/src/${from}: shared/ imports ${spec} (${target}/)`);
		if (target !== folder && target === 'testing')
			failures.push(`frontend/src/${from}: only tests import the test doubles (${spec})`);
		add_edge(edges, from, target_path);
	}
}

report_cycles('frontend: import cycle between folders', edges);

if (failures.length) {
	console.error(failures.join('\n'));
	process.exit(1);
}
