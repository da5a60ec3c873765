// The PDF page's steps as performance marks, and the line that carries them: the page sends it
// before each print (a one-page print ends the run), and `scripts/bench-pdf.sh --phases` has the
// back end say it (FENNOWICK_PDF_MARKS) to tell where a run's time goes.

export function mark_step(step: string): void {
	performance.mark(`pdf:${step}`);
}

/** The marks so far, in milliseconds since the page's navigation began, with when that was. */
export function marks_line(): string {
	const marks = performance
		.getEntriesByType('mark')
		.filter((entry) => entry.name.startsWith('pdf:'))
		.map((entry) => [entry.name.slice(4), Math.round(entry.startTime)]);
	return JSON.stringify({ origin_ms: Math.round(performance.timeOrigin), marks });
}
