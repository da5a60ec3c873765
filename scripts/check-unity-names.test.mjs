// The unity build's name check on small pairs of sources: what may change another file's meaning
// fails, what cannot passes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { shared_names } from './check-unity-names.mjs';

function check(sources, header = '') {
	const folder = mkdtempSync(join(tmpdir(), 'unity-names-'));
	try {
		mkdirSync(join(folder, 'include'));
		writeFileSync(join(folder, 'include', 'lib.hpp'), header);
		const paths = Object.entries(sources).map(([name, text]) => {
			writeFileSync(join(folder, name), text);
			return join(folder, name);
		});
		const failures = shared_names(paths, [join(folder, 'include')]);
		return { ok: failures.length === 0, output: failures.join('\n') };
	} finally {
		rmSync(folder, { recursive: true, force: true });
	}
}

const cases = [
	{
		name: 'helpers of one name and other signatures would overload',
		a: 'namespace {\nint helper(int x) { return x; }\n}  // namespace\n',
		b: 'namespace {\nint helper(long x) { return 2 * x; }\n}  // namespace\nint f() { return helper(1); }\n',
		fails: /function helper is also mentioned in .*b\.cpp/
	},
	{
		name: 'a static helper another file calls by name',
		a: 'static int twice(int x) { return 2 * x; }\n',
		b: 'int twice(long);\nint g() { return twice(2); }\n',
		fails: /function twice/
	},
	{
		name: "constants of one name in the files' namespaces",
		a: 'namespace app::one {\nconstexpr const char* kLogTarget = "one";\n}\n',
		b: 'namespace app::one::two {\nconstexpr const char* kLogTarget = "two";\n}\n',
		fails: /variable kLogTarget/
	},
	{
		name: 'a file-local type another file names',
		a: 'namespace {\nstruct Loaded {\n  int n;\n};\n}  // namespace\n',
		b: 'namespace x {\nstruct Loaded {};\n}\n',
		fails: /type Loaded/
	},
	{
		name: 'a using-directive outside a function',
		a: 'namespace lib {\nint f();\n}\nnamespace {\nusing namespace lib;\n}  // namespace\n',
		b: 'int h() { return 1; }\n',
		fails: /using namespace lib outside a function/
	},
	{
		name: 'a macro left defined',
		a: '#define SQUARE(x) ((x) * (x))\nint s() { return SQUARE(2); }\n',
		b: 'int t() { return 1; }\n',
		fails: /macro SQUARE/
	},
	{
		name: 'one alias for two namespaces',
		a: 'namespace service = app::notes::service;\n',
		b: 'namespace service = app::vault::service;\n',
		fails: /service names different things/
	},
	{
		name: 'a file-local hook that library templates find for a type of the program',
		a: 'namespace app {\nnamespace {\nvoid to_json(Json& out, const Note& note) {}\n}  // namespace\n}\n',
		b: 'int u() { return 1; }\n',
		fails: /file-local to_json is found by argument-dependent lookup/
	},
	{
		name: 'members, comments and strings of another file',
		a: 'namespace {\nint open(int x) { return x; }\n}  // namespace\n',
		b: '// open the file\nint v(File& f, File* p) { f.open(); p->open(); return run("open"); }\nstruct Q { int x; };\nQ q{.x = 1};\n'
	},
	{
		name: 'one using-declaration in both files',
		a: 'namespace {\nusing testing::ElementsAre;\n}  // namespace\nvoid a() { ElementsAre(1); }\n',
		b: 'using testing::ElementsAre;\nvoid b() { ElementsAre(2); }\n'
	},
	{
		name: "a definition of a header's function and a hook for a file-local type",
		header: 'namespace app {\nint shared_helper(int);\n}\n',
		a: 'namespace app {\nint shared_helper(int x) { return x; }\n}\nnamespace {\nstruct Probe {};\nvoid to_json(Json&, const Probe&) {}\n}  // namespace\n',
		b: 'int w() { return app::shared_helper(1); }\n'
	},
	{
		name: 'literal namespaces, functions-local directives, undefined macros, raw strings',
		a: 'using namespace std::chrono_literals;\n#define LOCAL 1\nint x() { using namespace std; return LOCAL; }\n#undef LOCAL\n',
		b: 'const char* k = R"(namespace { int x(); })";\nint y() { return 2; }\n'
	}
];

for (const c of cases) {
	test(c.name, () => {
		const { ok, output } = check({ 'a.cpp': c.a, 'b.cpp': c.b }, c.header);
		if (c.fails) {
			assert.equal(ok, false, 'the check passed');
			assert.match(output, c.fails);
		} else {
			assert.equal(ok, true, output);
		}
	});
}
