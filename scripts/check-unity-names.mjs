#!/usr/bin/env node
// Fails when a source file of a unity-built target declares a name of its own that another
// source file of the same target also mentions.
//
// A unity build compiles several .cpp files as one translation unit, so what one file declares
// at namespace scope outside its headers (anonymous namespaces, statics, constexpr constants,
// helpers, using-declarations, namespace aliases) is in scope for the files after it. Most clashes
// then fail to compile, but not all: a helper of the same name and another signature becomes an
// overload, and a name can hide another that a later file meant. So each such name must be
// mentioned by its own file alone, in the whole target (not only in its batch, which shifts as
// files are added). Using-directives and macros outside a function leak the same way and are
// refused outright; an identical using-declaration or alias in several files is allowed.
//
//   node scripts/check-unity-names.mjs [--stamp FILE] [--headers DIR]... -- SOURCE...
//
// Names that a header under a --headers folder declares are the program's own and may be shared.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

// Functions that library templates find by argument-dependent lookup, never by name in the
// calling file: a file-local one can change what another file's code does.
const ADL_HOOKS = new Set([
	'to_json',
	'from_json',
	'PrintTo',
	'format_as',
	'swap',
	'begin',
	'end',
	'size',
	'data',
	'hash_value',
	'AbslStringify',
	'AbslHashValue',
	'operator'
]);
// Using-directives that only add literal suffixes, whose operators differ by argument type.
const LITERAL_NAMESPACES = new Set([
	'std::literals',
	'std::chrono_literals',
	'std::string_literals',
	'std::string_view_literals',
	'std::literals::chrono_literals',
	'std::literals::string_literals',
	'std::literals::string_view_literals'
]);

// Code without comments, string and character literals; preprocessor lines are returned apart.
function lex(text) {
	const tokens = [];
	const directives = [];
	let i = 0;
	let line = 1;
	let at_line_start = true;
	while (i < text.length) {
		const c = text[i];
		if (c === '\n') {
			++line;
			++i;
			at_line_start = true;
			continue;
		}
		if (c === ' ' || c === '\t' || c === '\r') {
			++i;
			continue;
		}
		if (c === '#' && at_line_start) {
			let end = i;
			let body = '';
			for (;;) {
				const nl = text.indexOf('\n', end);
				const stop = nl < 0 ? text.length : nl;
				body += text.slice(end, stop);
				if (text[stop - 1] === '\\' && nl >= 0) {
					body = body.slice(0, -1);
					end = stop + 1;
					++line;
				} else {
					i = stop;
					break;
				}
			}
			directives.push({ text: body.replace(/\/\/.*$/, '').trim(), line });
			continue;
		}
		at_line_start = false;
		if (c === '/' && text[i + 1] === '/') {
			while (i < text.length && text[i] !== '\n') ++i;
			continue;
		}
		if (c === '/' && text[i + 1] === '*') {
			const end = text.indexOf('*/', i + 2);
			const stop = end < 0 ? text.length : end + 2;
			line += (text.slice(i, stop).match(/\n/g) || []).length;
			i = stop;
			continue;
		}
		const raw = /^(?:u8|u|U|L)?R"([^(\s]*)\(/.exec(text.slice(i, i + 24));
		if (raw) {
			const close = `)${raw[1]}"`;
			const end = text.indexOf(close, i + raw[0].length);
			const stop = end < 0 ? text.length : end + close.length;
			line += (text.slice(i, stop).match(/\n/g) || []).length;
			tokens.push({ kind: 'literal', text: '""', line });
			i = stop;
			continue;
		}
		if (c === '"' || c === "'") {
			let j = i + 1;
			while (j < text.length && text[j] !== c) j += text[j] === '\\' ? 2 : 1;
			tokens.push({ kind: 'literal', text: c + c, line });
			i = j + 1;
			continue;
		}
		const word = /^[A-Za-z_][A-Za-z0-9_]*/.exec(text.slice(i, i + 256));
		if (word) {
			tokens.push({ kind: 'word', text: word[0], line });
			i += word[0].length;
			continue;
		}
		const number = /^[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*/.exec(text.slice(i, i + 64));
		if (number) {
			tokens.push({ kind: 'number', text: number[0], line });
			i += number[0].length;
			continue;
		}
		if (c === ':' && text[i + 1] === ':') {
			tokens.push({ kind: 'punct', text: '::', line });
			i += 2;
			continue;
		}
		tokens.push({ kind: 'punct', text: c, line });
		++i;
	}
	return { tokens, directives };
}

// The name a namespace-scope declaration introduces, or null for none it could leak.
function declared_name(statement) {
	let t = statement;
	// Attributes and template heads.
	const strip_balanced = (list, open, close, start) => {
		let depth = 0;
		for (let k = start; k < list.length; ++k) {
			if (list[k].text === open) ++depth;
			else if (list[k].text === close && --depth === 0) return k;
		}
		return list.length - 1;
	};
	for (;;) {
		if (t.length && t[0].text === 'template' && t[1]?.text === '<') t = t.slice(strip_balanced(t, '<', '>', 1) + 1);
		else if (t.length > 1 && t[0].text === '[' && t[1].text === '[') t = t.slice(strip_balanced(t, '[', ']', 0) + 1);
		else break;
	}
	if (!t.length) return null;
	const first = t[0].text;
	if (/^[A-Z][A-Z0-9_]*$/.test(first) && t[1]?.text === '(') return null; // TEST(...) and other macros
	if (first === 'static_assert' || (first === 'extern' && t[1]?.kind === 'literal')) return null;
	if (first === 'using') {
		if (t[1]?.text === 'namespace')
			return {
				kind: 'directive',
				name: t
					.slice(2)
					.map((x) => x.text)
					.join('')
			};
		if (t[2]?.text === '=')
			return {
				kind: 'alias',
				name: t[1].text,
				target: t
					.slice(3)
					.map((x) => x.text)
					.join(' ')
			};
		const words = t.filter((x) => x.kind === 'word' && x.text !== 'typename');
		return {
			kind: 'using',
			name: words[words.length - 1].text,
			target: t
				.slice(1)
				.map((x) => x.text)
				.join('')
		};
	}
	if (first === 'namespace' && t[2]?.text === '=')
		return {
			kind: 'alias',
			name: t[1].text,
			target: t
				.slice(3)
				.map((x) => x.text)
				.join('')
		};
	const tag = t.findIndex((x) => ['struct', 'class', 'union', 'enum'].includes(x.text));
	if (
		tag === 0 ||
		(tag > 0 && t.slice(0, tag).every((x) => ['typedef', 'const', 'static', 'inline', 'constexpr'].includes(x.text)))
	) {
		let k = tag + 1;
		while (['class', 'struct'].includes(t[k]?.text) || (t[k]?.text === '[' && t[k + 1]?.text === '[')) {
			if (t[k].text === '[') k = strip_balanced(t, '[', ']', k) + 1;
			else ++k;
		}
		if (t[k]?.kind === 'word' && t[k + 1]?.text !== '::') {
			// A definition or declaration of the type (not a variable of an elaborated type).
			const after = t[k + 1]?.text;
			if (after === undefined || after === '{' || after === ':' || after === 'final' || after === ';')
				return { kind: 'type', name: t[k].text };
		}
	}
	// A function or a variable: the name before the first top-level '(' or before the initialiser.
	let angle = 0;
	for (let k = 0; k < t.length; ++k) {
		const x = t[k].text;
		if (x === '<') ++angle;
		else if (x === '>' && angle > 0) --angle;
		else if (angle === 0 && (x === 'decltype' || x === 'alignas' || x === 'noexcept') && t[k + 1]?.text === '(') {
			k = strip_balanced(t, '(', ')', k + 1);
		} else if (angle === 0 && (x === '(' || x === '=' || x === '{' || x === '[' || x === ';' || x === ':')) {
			let n = k - 1;
			if (t[n]?.text === 'operator' || t.slice(Math.max(0, n - 3), n + 1).some((y) => y.text === 'operator'))
				return { kind: 'function', name: 'operator' };
			if (t[n]?.kind !== 'word') return null;
			if (t[n - 1]?.text === '::') return null; // defines an entity declared elsewhere
			return { kind: x === '(' ? 'function' : 'variable', name: t[n].text };
		}
	}
	const last = t[t.length - 1];
	return last?.kind === 'word' ? { kind: 'variable', name: last.text } : null;
}

function is_member(tokens, k) {
	const before = tokens[k - 1]?.text;
	return before === '.' || (before === '>' && tokens[k - 2]?.text === '-');
}

// What a source file declares at namespace scope, and every word it mentions.
function scan(path) {
	const { tokens, directives } = lex(readFileSync(path, 'utf8'));
	const declarations = [];
	const problems = [];
	// Member names after '.' or '->' are never looked up among namespace-scope names.
	const words = new Set(tokens.filter((x, k) => x.kind === 'word' && !is_member(tokens, k)).map((x) => x.text));
	const defined = new Set();
	for (const d of directives) {
		const define = /^#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)/.exec(d.text);
		if (define) defined.add(define[1]);
		const undef = /^#\s*undef\s+([A-Za-z_][A-Za-z0-9_]*)/.exec(d.text);
		if (undef) defined.delete(undef[1]);
	}
	for (const name of defined) problems.push(`macro ${name} is defined and not undefined at the end of the file`);

	// Scopes: 'anon', 'named' (namespace or extern "C"), 'other' (class, function, initialiser).
	const stack = [];
	let statement = [];
	const at_namespace_scope = () => stack.every((s) => s !== 'other');
	const in_anon = () => stack.includes('anon');
	const finish = () => {
		if (statement.length && at_namespace_scope()) {
			const found = declared_name(statement);
			if (found) {
				const is_static = statement[0]?.text === 'static';
				const is_constant =
					statement.some((x) => x.text === 'constexpr' || x.text === 'const') && found.kind === 'variable';
				const local =
					in_anon() ||
					is_static ||
					is_constant ||
					found.kind === 'directive' ||
					found.kind === 'using' ||
					found.kind === 'alias';
				declarations.push({
					...found,
					local,
					line: statement[0].line,
					words: statement.filter((x) => x.kind === 'word').map((x) => x.text)
				});
			}
		}
		statement = [];
	};
	for (let k = 0; k < tokens.length; ++k) {
		const token = tokens[k];
		if (token.text === '{') {
			let kind = 'other';
			if (at_namespace_scope()) {
				const words_before = statement.map((x) => x.text);
				if (words_before.length === 1 && words_before[0] === 'namespace') kind = 'anon';
				else if (words_before[0] === 'namespace' || (words_before[0] === 'inline' && words_before[1] === 'namespace'))
					kind = 'named';
				else if (words_before[0] === 'extern' && statement[1]?.kind === 'literal' && statement.length === 2)
					kind = 'named';
			}
			if (kind === 'other') {
				statement.push(token);
				finish();
			} else statement = [];
			stack.push(kind);
		} else if (token.text === '}') {
			const kind = stack.pop();
			if (kind !== 'other') statement = [];
			else if (at_namespace_scope()) {
				// A class body's end comes before its ';', a function body's ends the statement.
				const next = tokens[k + 1];
				if (next?.text !== ';' && !(next?.kind === 'word' && tokens[k + 2]?.text === ';')) statement = [];
			}
		} else if (token.text === ';') {
			if (at_namespace_scope()) finish();
		} else if (at_namespace_scope()) statement.push(token);
	}
	return { declarations, words, problems };
}

function headers_words(dirs) {
	const words = new Set();
	const walk = (folder) => {
		for (const name of readdirSync(folder)) {
			const path = join(folder, name);
			if (statSync(path).isDirectory()) walk(path);
			else if (/\.(hpp|h)$/.test(name))
				for (const x of lex(readFileSync(path, 'utf8')).tokens) if (x.kind === 'word') words.add(x.text);
		}
	};
	for (const dir of dirs) walk(dir);
	return words;
}

export function shared_names(sources, header_dirs) {
	const in_headers = headers_words(header_dirs);
	const scanned = sources.map((path) => ({ path, ...scan(path) }));
	const failures = [];
	const shared_forms = new Map(); // name -> (file -> what its using-declaration or alias names)
	for (const file of scanned) {
		for (const problem of file.problems) failures.push(`${file.path}: ${problem}`);
		for (const d of file.declarations) {
			if (d.kind === 'directive') {
				if (!LITERAL_NAMESPACES.has(d.name))
					failures.push(
						`${file.path}:${d.line}: using namespace ${d.name} outside a function reaches the files built after it`
					);
				continue;
			}
			if (d.kind === 'using' || d.kind === 'alias') {
				if (!shared_forms.has(d.name)) shared_forms.set(d.name, new Map());
				shared_forms.get(d.name).set(file.path, d.target);
			}
		}
	}
	// What a using-declaration or alias names, as far as text can tell: a type's own name (two
	// different types of one name in one scope fail to compile), a function's or namespace's path.
	const target_of = (d) =>
		/^[A-Z]/.test(d.name) ? d.name : d.target.replace(/^::/, '').replace(/^fennowick_lib::/, '');
	for (const [name, forms] of shared_forms) {
		const seen = new Map();
		for (const [path, target] of forms) {
			const key = target_of({ name, target });
			if (!seen.has(key)) seen.set(key, path);
		}
		if (seen.size > 1) failures.push(`${name} names different things in ${[...seen.values()].join(', ')}`);
	}
	for (const file of scanned) {
		for (const d of file.declarations) {
			if (d.kind === 'directive' || d.kind === 'using' || d.kind === 'alias') continue;
			if (!d.local && in_headers.has(d.name)) continue;
			// A hook for a type of the file's own cannot be found from another file.
			const own_type =
				d.kind === 'function' &&
				d.words.some((w) => file.declarations.some((t) => t.kind === 'type' && t.local && t.name === w));
			if (ADL_HOOKS.has(d.name) && d.kind === 'function' && !own_type) {
				failures.push(
					`${file.path}:${d.line}: file-local ${d.name} is found by argument-dependent lookup from other files' code`
				);
				continue;
			}
			const others = scanned.filter((other) => other !== file && other.words.has(d.name)).map((other) => other.path);
			if (others.length)
				failures.push(`${file.path}:${d.line}: ${d.kind} ${d.name} is also mentioned in ${others.join(', ')}`);
		}
	}
	return failures;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
	const args = process.argv.slice(2);
	let stamp = null;
	const header_dirs = [];
	let sources = [];
	for (let i = 0; i < args.length; ++i) {
		if (args[i] === '--stamp') stamp = args[++i];
		else if (args[i] === '--headers') header_dirs.push(args[++i]);
		else if (args[i] === '--') {
			sources = args.slice(i + 1);
			break;
		} else sources.push(args[i]);
	}
	const failures = shared_names(sources, header_dirs);
	if (failures.length) {
		const root = process.cwd();
		for (const f of failures) console.error(f.replaceAll(`${root}/`, ''));
		console.error(`${failures.length} names would be shared between files of a unity build: give each its own name.`);
		process.exit(1);
	}
	if (stamp) writeFileSync(stamp, `${sources.length} files\n`);
}
