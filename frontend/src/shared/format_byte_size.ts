const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "0 B", "1023 B", "1.5 KB", "50.0 MB"; sizes of 1,024 GB and more stay in GB. */
export function format_byte_size(bytes: number): string {
	if (bytes === 0) return '0 B';
	// Counting powers rather than taking logarithms keeps exact powers of 1,024 in the larger unit.
	let power = 0;
	while (power < UNITS.length - 1 && Math.abs(bytes) >= 1024 ** (power + 1)) power += 1;
	const value = bytes / 1024 ** power;
	return `${power === 0 ? value.toFixed(0) : value.toFixed(1)} ${UNITS[power]}`;
}
