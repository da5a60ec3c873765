// See https://svelte.dev/docs/kit/types#app.d.ts
declare global {
	namespace App {}

	interface Window {
		/** Left by the first-paint theme replay in app.html for the first theme and typography apply. */
		__fennowick_replayed_tokens?: { theme: string[]; typography: string[] };
	}
}

export {};
