import type { Options as FrontMatterOptions } from 'remark-frontmatter';

/** The front-matter fences a note may open with. */
export const FRONT_MATTER_FENCES: FrontMatterOptions = ['yaml', 'toml'];
