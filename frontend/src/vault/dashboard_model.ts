// How the dashboards show counts and dates that may not have arrived yet.
import type { DashboardStatsStatus } from './vault_types';

export const MISSING = '—';

/** A count as it may be shown: nothing while the statistics are idle or loading, or when absent. */
export function shown_count(status: DashboardStatsStatus, count: number | null): number | null {
	if (status === 'idle' || status === 'loading') return null;
	return typeof count === 'number' && Number.isFinite(count) ? count : null;
}

export function count_text(status: DashboardStatsStatus, count: number | null): string {
	const shown = shown_count(status, count);
	return shown === null ? MISSING : String(shown);
}

/** The singular only for a count of exactly one that has arrived. */
export function count_noun(
	status: DashboardStatsStatus,
	count: number | null,
	singular: string,
	plural: string
): string {
	return shown_count(status, count) === 1 ? singular : plural;
}

/** The system locale's date with an abbreviated month name. */
export function dashboard_date(time_ms: number | null): string {
	if (time_ms === null || !Number.isFinite(time_ms)) return MISSING;
	return new Date(time_ms).toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}
