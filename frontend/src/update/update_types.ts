/** An update that a check found. */
export interface AvailableUpdate {
	version: string;
	notes: string | null;
}

export interface UpdateProgress {
	downloaded_bytes: number;
	/** Null when the download announced no length. */
	total_bytes: number | null;
}

export type CheckResult =
	{ status: 'available'; update: AvailableUpdate } | { status: 'up_to_date' } | { status: 'failed'; error: string };

export type InstallResult = { status: 'installed' } | { status: 'failed'; error: string };
