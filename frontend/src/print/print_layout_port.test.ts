import { afterEach, describe, expect, it } from 'vitest';
import type { PdfPaper } from './page_fit';
import { create_print_layout_port } from './print_layout_port';

const a4: PdfPaper = { width_pt: 595.28, min_px_per_pt: 1.25, max_px_per_pt: 2 };

function window_page(): HTMLElement {
	document.documentElement.setAttribute('data-color-scheme', 'dark');
	document.documentElement.style.setProperty('--print-pane-width', '900px');
	const style = document.createElement('style');
	style.textContent = [
		'@page { margin: 20mm; }',
		'.Note { color: red; }',
		'@media print { .NoteEditor__pane { padding: var(--print-margin-top, 9px); } }'
	].join('\n');
	document.head.append(style);
	document.body.innerHTML = `
		<div class="Shell" style="display: grid">
			<div class="NoteEditor__pane" hidden><div class="ProseMirror"><p>Other</p></div></div>
			<div class="NoteEditor__pane"><div class="ProseMirror"><p>Plan</p><input value="" /><img loading="lazy" /></div></div>
		</div>`;
	const input = document.querySelector<HTMLInputElement>('.NoteEditor__pane:not([hidden]) input');
	if (input) input.value = 'typed';
	return document.querySelector<HTMLElement>('.NoteEditor__pane:not([hidden])') as HTMLElement;
}

afterEach(() => {
	document.body.innerHTML = '';
	document.head.innerHTML = '';
	document.documentElement.removeAttribute('style');
	document.documentElement.removeAttribute('data-color-scheme');
});

describe('the print layout of a document window', () => {
	it('measures a copy of the visible pane in a hidden frame and leaves the page as it was', async () => {
		window_page();
		const port = create_print_layout_port();
		const before = document.body.innerHTML;
		const frame = await port.open();
		expect(frame).not.toBeNull();
		const element = document.querySelector('iframe') as HTMLIFrameElement;
		expect(element.getAttribute('aria-hidden')).toBe('true');
		expect(element.style.visibility).toBe('hidden');
		const inner = element.contentDocument as Document;
		// The page's root attributes, the visible pane alone inside its ancestors, inputs as typed.
		expect(inner.documentElement.getAttribute('data-color-scheme')).toBe('dark');
		expect(inner.querySelectorAll('.NoteEditor__pane')).toHaveLength(1);
		expect(inner.querySelector('.Shell')?.getAttribute('style')).toMatch(/^display: grid;?$/);
		expect(inner.querySelector('.ProseMirror')?.textContent).toBe('Plan');
		expect(inner.querySelector('input')?.value).toBe('typed');
		expect(inner.querySelector('img')?.hasAttribute('loading')).toBe(false);
		// Screen rules, then the print rules applied as plain rules; the frame has no sheet margins.
		const rules = inner.querySelector('style')?.textContent ?? '';
		expect(rules).toContain('.Note');
		expect(rules.indexOf('.Note')).toBeLessThan(rules.lastIndexOf('.NoteEditor__pane'));
		expect(rules).toMatch(/\n\.NoteEditor__pane \{ padding: var\(--print-margin-top, 9px\); \}$/);
		expect(inner.documentElement.style.getPropertyValue('--print-margin-top')).toBe('0px');
		expect(inner.documentElement.style.getPropertyValue('--print-pane-width')).toBe('');
		frame?.close();
		expect(document.querySelector('iframe')).toBeNull();
		expect(document.body.innerHTML).toBe(before);
	});

	it('has nothing to measure without a visible pane', async () => {
		document.body.innerHTML = '<div class="NoteEditor__pane" hidden></div>';
		expect(await create_print_layout_port().open()).toBeNull();
		expect(document.querySelector('iframe')).toBeNull();
	});

	it('keeps the printed column, and the sheet margins scaled to the measured width', async () => {
		window_page();
		const port = create_print_layout_port();
		const root = document.documentElement.style;
		port.set_print_column_px(700);
		expect(root.getPropertyValue('--print-column-width')).toBe('700px');
		// Without a paper the print keeps its fallback margins.
		expect(root.getPropertyValue('--print-pane-width')).toBe('');
		port.use_paper(a4);
		port.set_print_column_px(500);
		// A column narrower than the sheet's at 0.8 pt a pixel prints at the sheet's width.
		expect(root.getPropertyValue('--print-pane-width')).toBe(
			`${Math.floor((595.28 - (2 * (20 * 72)) / 25.4) * 1.25)}px`
		);
		const frame = await port.open();
		await frame?.measure(964);
		// 20 mm at a column of 964 px for 481.9 pt of text: twice the points.
		expect(Number.parseFloat(root.getPropertyValue('--print-margin-left'))).toBeCloseTo(
			((20 * 72) / 25.4) * (964 / (595.28 - (40 * 72) / 25.4)),
			6
		);
		expect(root.getPropertyValue('--print-pane-width')).toBe('964px');
		frame?.close();
		port.set_print_column_px(null);
		expect(root.getPropertyValue('--print-column-width')).toBe('');
		expect(root.getPropertyValue('--print-margin-left')).toBe('');
	});
});
