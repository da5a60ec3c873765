/** "3 of 12" with matches; "No results" for a query that is not blank; otherwise nothing. */
export function find_count_text(query: string, selected_match_index: number, match_count: number): string {
	if (match_count > 0) return `${selected_match_index + 1} of ${match_count}`;
	return query.trim() === '' ? '' : 'No results';
}
