import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import Input from './input.svelte';

describe('Input', () => {
	it('is a full-width field whose slot and classes the caller can change', () => {
		render(Input, { 'aria-label': 'Name', 'data-slot': 'sidebar-input', class: 'h-8 bg-transparent' });
		const field = screen.getByRole('textbox', { name: 'Name' });
		expect(field).toHaveAttribute('data-slot', 'sidebar-input');
		expect(field).toHaveClass('w-full', 'h-8', 'bg-transparent', 'text-base', 'md:text-sm');
		expect(field).not.toHaveClass('h-9', 'bg-background');
	});

	it('defaults its slot to "input" and reports typed text', async () => {
		render(Input, { 'aria-label': 'Name', value: 'old' });
		const field = screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement;
		expect(field).toHaveAttribute('data-slot', 'input');
		expect(field.value).toBe('old');
		await fireEvent.input(field, { target: { value: 'new' } });
		expect(field.value).toBe('new');
	});

	it('gives a file input its own look', () => {
		render(Input, { type: 'file', 'aria-label': 'Image' });
		const field = screen.getByLabelText('Image');
		expect(field).toHaveAttribute('type', 'file');
		expect(field).toHaveClass('bg-transparent', 'pt-1.5', 'text-sm', 'font-medium');
		expect(field).not.toHaveClass('bg-background', 'text-base');
	});
});
