import { getContext, setContext } from 'svelte';
import type { AppRecord } from './composition_root';

const APP_CONTEXT = Symbol('app-context');

export function set_app_context(app: AppRecord): AppRecord {
	return setContext(APP_CONTEXT, app);
}

export function get_app_context(): AppRecord {
	let app: AppRecord | undefined;
	try {
		app = getContext<AppRecord | undefined>(APP_CONTEXT);
	} catch {
		// Called outside any component.
		app = undefined;
	}
	if (app === undefined) throw new Error('app context is not available');
	return app;
}
