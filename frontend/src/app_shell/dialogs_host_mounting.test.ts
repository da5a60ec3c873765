import { render, screen, waitFor } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import DialogsHost from './dialogs_host.svelte';
import { create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media } from '../testing/dom';
import { note } from '../testing/notes_fixtures';
import { mount_count } from '../testing/mount_probe.svelte';
import WithAppContext from '../testing/with_app_context.svelte';

vi.mock('../help/help_dialog.svelte', async () => ({
	default: (await import('../testing/mount_probe.svelte')).default
}));

describe('dialogs host: closed dialogs while the window starts', () => {
	let test: TestApp;

	beforeEach(() => {
		install_match_media();
		mount_count.now = 0;
		mount_count.ever = 0;
		test = create_test_app({});
	});

	const render_host = () =>
		render(WithAppContext, { props: { app: test.app, component: DialogsHost, child_props: {} } });

	it('are mounted when first opened, and stay mounted closed', async () => {
		render_host();
		expect(test.app.stores.ui.startup.status).toBe('loading');
		expect(mount_count.ever).toBe(0);
		test.app.stores.ui.help_dialog.open = true;
		flushSync();
		expect(screen.getByRole('dialog', { name: 'Probe' })).toBeInTheDocument();
		test.app.stores.ui.help_dialog.open = false;
		flushSync();
		expect(screen.queryByRole('dialog')).toBeNull();
		expect(mount_count).toEqual({ now: 1, ever: 1 });
	});

	it('are all mounted once the window has shown its note', async () => {
		render_host();
		test.app.stores.ui.startup = { status: 'idle', error: null };
		test.app.stores.editor.open_note = { meta: note('a.md'), markdown: '# a', buffer_id: 'a.md', is_dirty: false };
		flushSync();
		// Not before its editor has reported: the note is not on screen yet.
		await new Promise((resolve) => setTimeout(resolve, 150));
		expect(mount_count.ever).toBe(0);
		test.app.stores.editor.cursor = { line: 1, column: 1, total_lines: 1, total_words: 1, anchor: 1, head: 1 };
		flushSync();
		await waitFor(() => expect(mount_count.now).toBe(1));
		expect(screen.queryByRole('dialog')).toBeNull();
	});
});
