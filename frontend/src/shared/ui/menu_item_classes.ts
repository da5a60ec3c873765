// Shared by the context-menu and dropdown-menu items, which must look the same.
export const menu_item_classes = [
	'relative flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-hidden select-none',
	'data-highlighted:bg-accent data-highlighted:text-accent-foreground',
	'data-[variant=destructive]:text-destructive data-[variant=destructive]:data-highlighted:bg-destructive/10 data-[variant=destructive]:data-highlighted:text-destructive dark:data-[variant=destructive]:data-highlighted:bg-destructive/20 data-[variant=destructive]:*:[svg]:!text-destructive',
	'data-disabled:pointer-events-none data-disabled:opacity-50 data-inset:ps-8',
	"[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 [&_svg:not([class*='text-'])]:text-muted-foreground"
].join(' ');

export type MenuItemVariant = 'default' | 'destructive';
