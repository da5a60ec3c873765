// What the folder dialogs accept as a name, before anything is sent.
import { is_one_segment } from '$shared/paths';

/** A name for a new folder: something left after trimming, one segment, not "." or "..". */
export function is_acceptable_new_folder_name(name: string): boolean {
	return name.trim() !== '' && is_one_segment(name);
}

/** A new name for a folder: acceptable as above and not its current name. */
export function is_acceptable_rename(name: string, current_name: string): boolean {
	const trimmed = name.trim();
	return is_one_segment(trimmed) && trimmed !== current_name;
}
