export interface ClipboardPort {
	/** Rejects with the page clipboard's own error, for example when the page may not write it. */
	write_text(text: string): Promise<void>;
}

export function clipboard_port(): ClipboardPort {
	return {
		async write_text(text) {
			// Absent outside a secure context; say so instead of failing on an undefined property.
			if (typeof navigator === 'undefined' || navigator.clipboard === undefined) {
				throw new Error('the clipboard is not available in this page');
			}
			await navigator.clipboard.writeText(text);
		}
	};
}
