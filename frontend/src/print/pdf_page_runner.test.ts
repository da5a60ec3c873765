// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MeasuringFrame, PageFitLayout, PdfPaper } from './page_fit';
import { PdfPageRunner, type PdfJob, type PdfJobPort, type PdfRenderPort } from './pdf_page_runner';

const MM = 72 / 25.4;
const a4: PdfPaper = { width_pt: 595.28, min_px_per_pt: 1.25, max_px_per_pt: 2 };
const job: PdfJob = { markdown: '# Note', path: '/n/note.md', output_path: '/n/note.pdf', style: 'screen' };

interface Run {
	exports: number[];
	completed: Array<string | null>;
	destroyed: number;
	left_out: string[][];
}

function run_with(options: {
	pages: number[];
	paper?: PdfPaper | null;
	mount_error?: string;
	frame?: boolean;
	remote?: string[];
}): {
	runner: PdfPageRunner<null>;
	run: Run;
} {
	const run: Run = { exports: [], completed: [], destroyed: 0, left_out: [] };
	let printed = 0;
	const jobs: PdfJobPort<null> = {
		job: async () => job,
		paper: async () => (options.paper === undefined ? a4 : options.paper),
		export: async (width, height) => {
			expect(width).toBe(a4.width_pt);
			run.exports.push(height);
			return options.pages[printed++] ?? 1;
		},
		complete: async (error) => {
			run.completed.push(error);
		},
		appearance: async () => null,
		left_out: async (sources) => {
			run.left_out.push([...sources]);
		}
	};
	const frame: MeasuringFrame = { measure: async (width) => ({ width_px: width, height_px: 1000 }), close: () => {} };
	const layout: PageFitLayout = {
		open: async () => (options.frame === false ? null : frame),
		page_margins: () => ({ top_pt: 20 * MM, right_pt: 20 * MM, bottom_pt: 20 * MM, left_pt: 20 * MM }),
		screen_column_px: () => null,
		set_print_column_px: () => {}
	};
	const render: PdfRenderPort<null> = {
		mount: async () => {
			if (options.mount_error) throw new Error(options.mount_error);
		},
		left_out: () => options.remote ?? [],
		ready: async () => {},
		layout: () => layout,
		destroy: () => {
			run.destroyed += 1;
		}
	};
	return { runner: new PdfPageRunner(jobs, render), run };
}

describe('the PDF page runner', () => {
	it('exports once when the first print fits and completes without an error', async () => {
		const { runner, run } = run_with({ pages: [1] });
		await runner.run();
		expect(run.exports).toHaveLength(1);
		// 1000 px at the narrowest column of A4 (602 px) plus both margins and the slack.
		expect(run.exports[0]).toBeCloseTo(1000 * ((595.28 - 40 * MM) / 602) + 40 * MM + 12, 6);
		expect(run.completed).toEqual([null]);
		expect(run.destroyed).toBe(1);
		expect(run.left_out).toEqual([]);
	});

	it('says which remote images it leaves out, then exports all the same', async () => {
		const remote = ['https://img.shields.io/badge/a-b-green.svg', 'https://example.org/logo.png'];
		const { runner, run } = run_with({ pages: [1], remote });
		await runner.run();
		expect(run.left_out).toEqual([remote]);
		expect(run.exports).toHaveLength(1);
		expect(run.completed).toEqual([null]);
	});

	it('grows the page after a spill and gives up after three prints', async () => {
		const twice = run_with({ pages: [2, 2, 1] });
		await twice.runner.run();
		const [first, second, third] = twice.run.exports;
		expect(second).toBeCloseTo(first + Math.max(first * 0.02, 72), 6);
		expect(third).toBeCloseTo(second * 2, 6);
		expect(twice.run.completed).toEqual([null]);

		const never = run_with({ pages: [2, 2, 2] });
		await never.runner.run();
		expect(never.run.exports).toHaveLength(3);
		expect(never.run.completed).toEqual(['PDF note did not fit on one page in 3 prints']);
	});

	it('ends every failure with its message and still destroys the page', async () => {
		const cases: Array<[Parameters<typeof run_with>[0], string]> = [
			[{ pages: [], paper: null }, 'PDF export is unsupported on this platform'],
			[{ pages: [], mount_error: 'PDF renderer is disposed' }, 'PDF renderer is disposed'],
			[{ pages: [], frame: false }, 'PDF note was not rendered'],
			[{ pages: [0] }, 'PDF print had no valid pages']
		];
		for (const [options, message] of cases) {
			const { runner, run } = run_with(options);
			await runner.run();
			expect(run.completed).toEqual([message]);
			expect(run.destroyed).toBe(1);
		}
	});
});
