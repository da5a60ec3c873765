import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import Button from './button.svelte';

const label = (text: string) => createRawSnippet(() => ({ render: () => `<span>${text}</span>` }));

describe('Button', () => {
	it('renders a button of type "button" with the default look', () => {
		render(Button, { children: label('Save') });
		const button = screen.getByRole('button', { name: 'Save' });
		expect(button).toHaveAttribute('data-slot', 'button');
		expect(button).toHaveAttribute('type', 'button');
		expect(button).toHaveClass('bg-primary', 'h-9', 'px-4');
	});

	it('does not submit the form it sits in', async () => {
		const form = document.createElement('form');
		const submitted = vi.fn((event: Event) => event.preventDefault());
		form.addEventListener('submit', submitted);
		document.body.append(form);
		render(Button, { target: form, props: { children: label('Go') } });
		await fireEvent.click(screen.getByRole('button', { name: 'Go' }));
		expect(submitted).not.toHaveBeenCalled();
		form.remove();
	});

	it('lets the caller class win every conflict and keeps the rest', () => {
		render(Button, { variant: 'outline', size: 'sm', class: 'px-8 w-full', children: label('Wide') });
		const button = screen.getByRole('button', { name: 'Wide' });
		expect(button).toHaveClass('px-8', 'w-full', 'h-8', 'border');
		expect(button).not.toHaveClass('px-3');
	});

	it('renders an anchor for an href', () => {
		render(Button, { href: '/settings', variant: 'link', children: label('Settings') });
		const link = screen.getByRole('link', { name: 'Settings' });
		expect(link.tagName).toBe('A');
		expect(link).toHaveAttribute('href', '/settings');
		expect(link).toHaveAttribute('data-slot', 'button');
		expect(link).toHaveClass('text-primary');
	});

	it('takes the href away from a disabled anchor and keeps it out of the tab order', () => {
		render(Button, { href: '/settings', disabled: true, children: label('Settings') });
		const link = screen.getByRole('link', { name: 'Settings' });
		expect(link).not.toHaveAttribute('href');
		expect(link).toHaveAttribute('aria-disabled', 'true');
		expect(link).toHaveAttribute('tabindex', '-1');
	});
});
