import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { press_outside } from '../press_outside';
import AlertDialogFixture from './alert_dialog_fixture.svelte';

const slot = (name: string) => document.querySelector(`[data-slot="${name}"]`);

describe('AlertDialog', () => {
	it('renders its scrim, content and parts when open', () => {
		render(AlertDialogFixture);
		expect(slot('alert-dialog-overlay')).toHaveClass('fixed', 'inset-0', 'bg-black/50');
		const content = screen.getByRole('alertdialog');
		expect(content).toHaveAttribute('data-slot', 'alert-dialog-content');
		for (const name of ['alert-dialog-header', 'alert-dialog-footer', 'alert-dialog-description']) {
			expect(content.querySelector(`[data-slot="${name}"]`)).not.toBeNull();
		}
		const title = content.querySelector('[data-slot="alert-dialog-title"]');
		expect(title).toHaveClass('text-lg', 'font-semibold');
		expect(title).not.toHaveClass('leading-none');
		expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
	});

	it('styles cancel as an outline button and lets a destructive class replace the action colours', () => {
		render(AlertDialogFixture);
		expect(screen.getByRole('button', { name: 'Cancel' })).toHaveClass('border', 'bg-background');
		const action = screen.getByRole('button', { name: 'Delete' });
		expect(action).toHaveAttribute('data-slot', 'alert-dialog-action');
		expect(action).toHaveClass('bg-destructive', 'text-white', 'h-9');
		expect(action).not.toHaveClass('bg-primary', 'text-primary-foreground');
	});

	it('leaves closing to the caller when the action is pressed', async () => {
		const on_action = vi.fn();
		render(AlertDialogFixture, { on_action });
		await fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
		expect(on_action).toHaveBeenCalledOnce();
		expect(screen.getByTestId('state')).toHaveTextContent('open');
	});

	it('ignores a press outside and closes on cancel', async () => {
		render(AlertDialogFixture);
		await press_outside(screen.getByRole('button', { name: 'Outside' }));
		expect(screen.getByTestId('state')).toHaveTextContent('open');
		await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
		await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('closed'));
	});
});
