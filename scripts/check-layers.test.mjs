// The layer check on small trees: a cycle between folders fails at any depth, the files directly
// in a folder stand above its folders; the back end's folders within a layer are held to the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const script = join(dirname(fileURLToPath(import.meta.url)), 'check-layers.mjs');

function check(files, side = 'frontend') {
	const root = mkdtempSync(join(tmpdir(), 'layers-'));
	try {
		mkdirSync(join(root, 'scripts'));
		copyFileSync(script, join(root, 'scripts', 'check-layers.mjs'));
		mkdirSync(join(root, 'backend/src'), { recursive: true });
		mkdirSync(join(root, 'backend/quillgrid'), { recursive: true });
		for (const [path, text] of Object.entries(files)) {
			const file = join(root, side === 'backend' ? 'backend/src' : 'frontend/src', path);
			mkdirSync(dirname(file), { recursive: true });
			writeFileSync(file, text);
		}
		const run = spawnSync(process.execPath, [join(root, 'scripts', 'check-layers.mjs'), `--${side}`], {
			encoding: 'utf8'
		});
		return { ok: run.status === 0, output: run.stderr };
	} finally {
		rmSync(root, { recursive: true, force: true });
	}
}

const cases = [
	{
		name: 'two folders of src/ importing each other',
		files: {
			'notes/a.ts': "import { b } from '../tabs/b';\n",
			'tabs/b.ts': "import { a } from '../notes/a';\n"
		},
		fails: ['notes -> tabs (notes/a.ts)', 'tabs -> notes (tabs/b.ts)']
	},
	{
		name: 'two folders within a folder importing each other',
		files: {
			'editor/table/view.ts': "import { presets } from '../session/presets';\n",
			'editor/session/presets.ts': "import type { View } from '../table/view';\n"
		},
		fails: ['editor/table -> editor/session (editor/table/view.ts)', 'editor/session -> editor/table']
	},
	{
		name: 'a cycle three folders deep, through a third folder',
		files: {
			'shared/ui/menu/a.ts': "import { b } from '../list/b';\n",
			'shared/ui/list/b.ts': "import { c } from '../grid/c';\n",
			'shared/ui/grid/c.ts': "import { a } from '../menu/a';\n"
		},
		fails: ['shared/ui/menu -> shared/ui/list', 'shared/ui/list -> shared/ui/grid', 'shared/ui/grid -> shared/ui/menu']
	},
	{
		name: 'two feature folders of the back end including each other',
		side: 'backend',
		files: {
			'features/workspace/roots.cpp': '#include "features/notes/service.hpp"\n',
			'features/notes/service.cpp': '#include "features/workspace/service.hpp"\n'
		},
		fails: [
			'features/workspace -> features/notes (features/workspace/roots.cpp)',
			'features/notes -> features/workspace (features/notes/service.cpp)'
		]
	},
	{
		name: 'a folder over folders that import downwards only, and its own files over them',
		files: {
			'editor/types.ts': 'export type Height = number;\n',
			'editor/port.ts': "export const load = () => import('./session/session');\n",
			'editor/session/session.ts': "import { view } from '../table/view';\nimport type { Height } from '../types';\n",
			'editor/table/view.ts': "import type { Height } from '../types';\nexport const view = 1;\n",
			'app/root.ts': "import { load } from '../editor/port';\n"
		},
		fails: null
	}
];

for (const { name, files, fails, side = 'frontend' } of cases) {
	test(name, () => {
		const { ok, output } = check(files, side);
		if (fails === null) assert.ok(ok, output);
		else {
			assert.ok(!ok, 'the check passed');
			assert.match(
				output,
				side === 'backend' ? /^backend: include cycle between folders: / : /^frontend: import cycle between folders: /
			);
			for (const edge of fails) assert.ok(output.includes(edge), `${edge} in ${output}`);
		}
	});
}
