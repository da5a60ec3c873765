import { describe, expect, it } from 'vitest';
import { NOW_MS, days_ago, test_vault } from '../testing/vault_fixtures';
import {
	clamp_highlight,
	duplicate_vault_names,
	filter_vaults,
	move_highlight,
	vault_documents_label,
	vault_opened_label,
	vault_path_label,
	vault_sections,
	vault_token_score
} from './vault_panel_model';

const notes = test_vault('n', { name: 'notes', path: '/users/a/work/notes' });

describe('vault search', () => {
	it.each([
		['notes', 'not', 129],
		['/users/a/work/notes', 'not', 115],
		['notes', 'nts', 64],
		['/users/a/work/notes', 'wk', 53],
		['notes', 'wk', -1],
		['notes', 'z', -1]
	])('scores %s for %s as %i', (text, token, score) => {
		expect(vault_token_score(text, token)).toBe(score);
	});

	it('adds the token scores, with the bonus where the name matched best', () => {
		// 129 for the name, 20 for the bonus: "notes" outranks a vault that matches by path only.
		const by_path = test_vault('p', { name: 'diary', path: '/srv/notes-archive/diary' });
		expect(filter_vaults([by_path, notes], 'not').map((vault) => vault.id)).toEqual(['n', 'p']);
		// 64 + 20 for "nts", 53 without bonus for "wk".
		expect(filter_vaults([notes], 'nts wk')).toEqual([notes]);
	});

	it('drops a vault that misses one token and keeps input order on ties', () => {
		const twin_a = test_vault('a', { name: 'alpha', path: '/x/alpha' });
		const twin_b = test_vault('b', { name: 'alpha', path: '/x/alpha' });
		expect(filter_vaults([notes, twin_a], 'notes zzz')).toEqual([]);
		expect(filter_vaults([twin_a, twin_b], '  ALPHA ').map((vault) => vault.id)).toEqual(['a', 'b']);
		expect(filter_vaults([twin_b, twin_a], '').map((vault) => vault.id)).toEqual(['b', 'a']);
	});
});

describe('vault rows', () => {
	it('cuts long paths unless the name is shared by another vault', () => {
		const unique = test_vault('u', { name: 'notes', path: '/Users/a/Documents/notes' });
		const short = test_vault('s', { name: 'top', path: '/a/b/top' });
		expect(vault_path_label(unique, new Set())).toBe('.../Documents/notes');
		expect(vault_path_label(short, new Set())).toBe('/a/b/top');
		const twins = [unique, test_vault('t', { name: 'notes', path: '/Users/b/notes' })];
		const duplicates = duplicate_vault_names(twins);
		expect(twins.map((vault) => vault_path_label(vault, duplicates))).toEqual([
			'/Users/a/Documents/notes',
			'/Users/b/notes'
		]);
	});

	it.each([
		[null, '-- documents'],
		[1, '1 document'],
		[0, '0 documents'],
		[12, '12 documents']
	])('counts %s notes as %s', (count, label) => {
		expect(vault_documents_label(count)).toBe(label);
	});

	it('says when a vault was opened, or -- when never', () => {
		expect(vault_opened_label(test_vault('a', { last_opened_at: NOW_MS - 3 * 3_600_000 }), NOW_MS)).toBe(
			'Opened 3h ago'
		);
		expect(vault_opened_label(test_vault('a', { last_opened_at: null }), NOW_MS)).toBe('Opened --');
	});
});

describe('vault sections', () => {
	const five = ['a', 'b', 'c', 'd', 'e'].map((id, index) => test_vault(id, { last_opened_at: days_ago(index) }));

	it('shows the two pins, then one recent vault, and hides two behind More', () => {
		const collapsed = vault_sections(five, ['d', 'e'], '', false);
		expect(collapsed.visible_pinned.map((vault) => vault.id)).toEqual(['d', 'e']);
		expect(collapsed.visible_unpinned.map((vault) => vault.id)).toEqual(['a']);
		expect(collapsed.hidden_count).toBe(2);
		const expanded = vault_sections(five, ['d', 'e'], '', true);
		expect(expanded.visible.map((vault) => vault.id)).toEqual(['d', 'e', 'a', 'b', 'c']);
		expect(expanded.hidden_count).toBe(0);
	});

	it.each([
		[5, 3, 2],
		[-1, 3, 0],
		[1, 0, -1],
		[1, 3, 1]
	])('clamps highlight %i in %i rows to %i', (index, length, clamped) => {
		expect(clamp_highlight(index, length)).toBe(clamped);
	});

	it.each([
		[-1, -1, 3, 2],
		[-1, 1, 3, 0],
		[2, 1, 3, 0],
		[0, -1, 3, 2],
		[1, 1, 3, 2],
		[0, 1, 0, -1]
	] as const)('moves from %i by %i in %i rows to %i', (index, step, length, moved) => {
		expect(move_highlight(index, step, length)).toBe(moved);
	});
});
