import { afterEach, describe, expect, it } from 'vitest';
import { lock_user_select, start_user_select_release } from './selection_lock';

const user_select = () => document.body.style.getPropertyValue('user-select');
const webkit_user_select = () => document.body.style.getPropertyValue('-webkit-user-select');

describe('selection lock', () => {
	let stop_release = () => {};
	afterEach(() => {
		stop_release();
		document.body.removeAttribute('style');
	});

	it('stays locked until the last of two nested locks is released, then restores the value', () => {
		document.body.style.setProperty('user-select', 'text');
		const first = lock_user_select();
		const second = lock_user_select();
		expect([user_select(), webkit_user_select()]).toEqual(['none', 'none']);
		first();
		first();
		expect(user_select()).toBe('none');
		second();
		expect([user_select(), webkit_user_select()]).toEqual(['text', 'text']);
	});

	it('removes both properties when there was no inline value', () => {
		const release = lock_user_select();
		release();
		expect(document.body.getAttribute('style')).toBe('');
	});

	it('is reset by a pointer release without buttons and by a window blur', () => {
		stop_release = start_user_select_release();
		document.body.style.setProperty('-webkit-user-select', 'auto');
		const release = lock_user_select();

		window.dispatchEvent(new MouseEvent('pointerup', { buttons: 1 }));
		expect(user_select()).toBe('none');

		window.dispatchEvent(new Event('blur'));
		expect([user_select(), webkit_user_select()]).toEqual(['auto', 'auto']);

		// The late release of the reset lock must not disturb a lock taken after the reset.
		const next = lock_user_select();
		release();
		expect(user_select()).toBe('none');
		next();
		expect(user_select()).toBe('auto');
	});

	it('clears a stray "none" left by someone else', () => {
		stop_release = start_user_select_release();
		document.body.style.setProperty('user-select', 'none');
		window.dispatchEvent(new MouseEvent('pointercancel'));
		expect(document.body.getAttribute('style')).toBe('');
	});

	it('installs its listeners once and can start again after a stop', () => {
		stop_release = start_user_select_release();
		const second = start_user_select_release();
		second();
		lock_user_select();
		window.dispatchEvent(new Event('blur'));
		expect(user_select()).toBe('');

		stop_release();
		lock_user_select();
		window.dispatchEvent(new Event('blur'));
		expect(user_select()).toBe('none');

		stop_release = start_user_select_release();
		window.dispatchEvent(new Event('blur'));
		expect(user_select()).toBe('');
	});
});
