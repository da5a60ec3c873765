// What folder and tree changes tell the recent-files list: entries follow a rename or move, and
// are forgotten with a deleted folder. The recent-files service implements it; a window without
// one gets `NO_RECENT_FILES`.
export interface RecentFilesRenames {
	rename(from: string, to: string): unknown;
	forget(path: string): unknown;
}

export const NO_RECENT_FILES: RecentFilesRenames = Object.freeze({ rename: () => {}, forget: () => {} });
