import { render, screen, waitFor } from '@testing-library/svelte';
import { toast } from 'svelte-sonner';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_match_media } from '../testing/dom';
import Toaster, { DEFAULT_TOASTER_STYLE } from './toaster.svelte';

const list = () => document.querySelector<HTMLElement>('[data-sonner-toaster]');

describe('toaster', () => {
	beforeEach(() => install_match_media(true));

	afterEach(() => {
		toast.dismiss();
		document.documentElement.removeAttribute('data-color-scheme');
	});

	it('follows the root colour scheme, light when none is set', async () => {
		render(Toaster);
		toast.info('Saved');
		await screen.findByText('Saved');
		// The system prefers dark here: only the page's own attribute counts.
		expect(list()).toHaveAttribute('data-sonner-theme', 'light');
		document.documentElement.setAttribute('data-color-scheme', 'dark');
		await waitFor(() => expect(list()).toHaveAttribute('data-sonner-theme', 'dark'));
		document.documentElement.setAttribute('data-color-scheme', 'light');
		await waitFor(() => expect(list()).toHaveAttribute('data-sonner-theme', 'light'));
	});

	it('carries its class and default colours, which a caller style replaces', async () => {
		const { unmount } = render(Toaster);
		toast.info('One');
		await screen.findByText('One');
		expect(list()).toHaveClass('toaster', 'group');
		expect(list()!.getAttribute('style')).toContain('--normal-bg: var(--color-popover)');
		expect(DEFAULT_TOASTER_STYLE).toContain('--normal-border: var(--color-border)');
		unmount();
		toast.dismiss();
		render(Toaster, { style: '--normal-bg: red;', position: 'top-left' });
		toast.info('Two');
		await screen.findByText('Two');
		expect(list()!.getAttribute('style')).toContain('--normal-bg: red');
		expect(list()!.getAttribute('style')).not.toContain('var(--color-popover)');
		expect(list()).toHaveAttribute('data-y-position', 'top');
	});

	it('draws the Lucide icon of each toast type', async () => {
		render(Toaster);
		toast.error('Broken');
		toast.success('Done');
		const error_toast = (await screen.findByText('Broken')).closest('[data-sonner-toast]')!;
		const success_toast = (await screen.findByText('Done')).closest('[data-sonner-toast]')!;
		expect(error_toast.querySelector('[data-icon] svg')).toHaveClass('lucide-octagon-x', 'size-4');
		expect(success_toast.querySelector('[data-icon] svg')).toHaveClass('lucide-circle-check', 'size-4');
	});
});
