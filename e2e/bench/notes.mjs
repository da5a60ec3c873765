// The notes the benchmarks open.

// The first heading of the typical note.
export const NOTE_MARK = 'Weekly planning notes';

// A typical note: front matter, headings, lists, a task list, a code block, a table, links; about
// 0.3 KB and 24 lines a section.
export function typicalNote({ sections = 6, title = NOTE_MARK } = {}) {
  const parts = ['---', 'title: Weekly planning', 'tags: [work, plans]', '---', '', `# ${title}`, ''];
  for (let section = 1; section <= sections; section++) {
    parts.push(`## Section ${section}`, '');
    parts.push(`Some *prose* with **bold** words, \`inline code\` and a [link](https://example.org/${section}) in section ${section}.`, '');
    parts.push('- first point', '- second point with more words', '  - nested point', '');
    parts.push('- [ ] an open task', '- [x] a done task', '');
    if (section % 2 === 0) parts.push('```js', `const section = ${section};`, 'console.log(section * 2);', '```', '');
    if (section === 3) parts.push('| a | b |', '|---|---|', '| 1 | 2 |', '');
    parts.push('> A quoted remark that spans a line or so of text in the note.', '');
  }
  return parts.join('\n');
}
