// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { is_loaded_by_program, job_asset_url } from './job_asset_url';

describe('job asset URLs', () => {
	it('names each file through the nearest folder above the note that holds it', () => {
		const note = '/home/ann/docs/guide/intro.md';
		const cases: Array<[string, string | null]> = [
			['shot.png', 'fennowick-asset://folder/%2Fhome%2Fann%2Fdocs%2Fguide/shot.png'],
			['./img/a b.png', 'fennowick-asset://folder/%2Fhome%2Fann%2Fdocs%2Fguide/img/a%20b.png'],
			['../images/x.png', 'fennowick-asset://folder/%2Fhome%2Fann%2Fdocs/images/x.png'],
			['../../../../etc/logo.svg', 'fennowick-asset://folder/%2F/etc/logo.svg'],
			['img/a%20b.png?v=2#top', 'fennowick-asset://folder/%2Fhome%2Fann%2Fdocs%2Fguide/img/a%20b.png'],
			['https://example.org/x.png', null],
			['data:image/png;base64,AAAA', null],
			['../../../../../../too-far.png', null]
		];
		for (const [source, url] of cases) expect(job_asset_url(note, source), source).toBe(url);
	});

	it('tell the sources the program loads from remote ones', () => {
		const cases: Array<[string, boolean]> = [
			['shot.png', true],
			['../images/x.png', true],
			['data:image/png;base64,AAAA', true],
			['blob:fennowick://localhost/1', true],
			['fennowick-asset://folder/%2Fa/b.png', true],
			['https://img.shields.io/badge/a-b-green.svg', false],
			['HTTP://example.org/x.png', false],
			['//cdn.example.org/x.png', false],
			['file:///etc/logo.png', false]
		];
		for (const [source, loaded] of cases) expect(is_loaded_by_program(source), source).toBe(loaded);
	});
});
