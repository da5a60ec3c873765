import { invoke } from './core';

export interface DialogFilter {
	name: string;
	extensions: string[];
}

export interface OpenDialogOptions {
	title?: string;
	directory?: boolean;
	multiple?: boolean;
	default_path?: string;
	filters?: DialogFilter[];
}

export interface SaveDialogOptions {
	title?: string;
	default_path?: string;
	filters?: DialogFilter[];
}

/** Resolves null when the user cancels. */
export function open_dialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open_dialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open_dialog(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function open_dialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
	return invoke('plugin:dialog|open', { options });
}

/** Resolves null when the user cancels. */
export function save_dialog(options: SaveDialogOptions = {}): Promise<string | null> {
	return invoke('plugin:dialog|save', { options });
}
