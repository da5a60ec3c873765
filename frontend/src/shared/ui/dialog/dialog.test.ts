import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import { press_outside } from '../press_outside';
import DialogFixture from './dialog_fixture.svelte';

const slot = (name: string) => document.querySelector(`[data-slot="${name}"]`);

describe('Dialog', () => {
	it('renders its scrim and content into the page when open', () => {
		render(DialogFixture);
		const overlay = slot('dialog-overlay');
		const content = screen.getByRole('dialog');
		expect(overlay).toBeInTheDocument();
		expect(overlay).toHaveClass('fixed', 'inset-0', 'z-50', 'bg-black/50');
		expect(content).toHaveAttribute('data-slot', 'dialog-content');
		expect(content.parentElement).toBe(document.body);
		for (const name of ['dialog-header', 'dialog-title', 'dialog-description', 'dialog-footer']) {
			expect(content.querySelector(`[data-slot="${name}"]`)).not.toBeNull();
		}
		expect(content).toHaveAccessibleName('Rename note');
	});

	it('renders nothing while closed', () => {
		render(DialogFixture, { open: false });
		expect(slot('dialog-content')).toBeNull();
		expect(slot('dialog-overlay')).toBeNull();
	});

	it('merges the caller classes after its own', () => {
		render(DialogFixture, { content_class: 'sm:max-w-md gap-2' });
		const content = screen.getByRole('dialog');
		expect(content).toHaveClass('sm:max-w-md', 'gap-2', 'p-6', 'rounded-lg');
		expect(content).not.toHaveClass('sm:max-w-lg', 'gap-4');
		expect(slot('dialog-header')).toHaveClass('text-end');
		expect(slot('dialog-header')).not.toHaveClass('text-center');
	});

	it('has a close control that closes it', async () => {
		render(DialogFixture);
		await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
		await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('closed'));
	});

	it('closes on a press outside', async () => {
		render(DialogFixture);
		await press_outside(screen.getByRole('button', { name: 'Outside' }));
		await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('closed'));
	});

	it('has no close control without showCloseButton and still closes on Escape', async () => {
		render(DialogFixture, { show_close_button: false });
		expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
		await fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
		await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('closed'));
	});
});
