// What the folder dialogs accept as a name, before anything is sent.

/** A name for a new folder: something left after trimming, one segment, not "." or "..". */
export function is_acceptable_new_folder_name(name: string): boolean {
	return name.trim() !== '' && !name.includes('/') && name !== '.' && name !== '..';
}

/** A new name for a folder: acceptable as above and not its current name. */
export function is_acceptable_rename(name: string, current_name: string): boolean {
	const trimmed = name.trim();
	return trimmed !== '' && !trimmed.includes('/') && trimmed !== '.' && trimmed !== '..' && trimmed !== current_name;
}
