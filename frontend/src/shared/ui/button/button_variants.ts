import { merge_classes } from '../merge_classes';

// The look every button shares, then one of each kind and of each size.
const BASE = [
	'inline-flex shrink-0 items-center justify-center gap-2 rounded-md text-sm font-medium whitespace-nowrap outline-none transition-all',
	'focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50',
	'disabled:pointer-events-none disabled:opacity-50 aria-disabled:pointer-events-none aria-disabled:opacity-50',
	'aria-invalid:border-destructive aria-invalid:ring-destructive/20 dark:aria-invalid:ring-destructive/40',
	"[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4"
].join(' ');

const VARIANTS = {
	default: 'bg-primary text-primary-foreground shadow-xs hover:bg-primary/90',
	destructive:
		'bg-destructive text-white shadow-xs hover:bg-destructive/90 focus-visible:ring-destructive/20 dark:bg-destructive/60 dark:focus-visible:ring-destructive/40',
	outline:
		'border bg-background shadow-xs hover:bg-accent hover:text-accent-foreground dark:border-input dark:bg-input/30 dark:hover:bg-input/50',
	secondary: 'bg-secondary text-secondary-foreground shadow-xs hover:bg-secondary/80',
	ghost: 'hover:bg-accent hover:text-accent-foreground dark:hover:bg-accent/50',
	link: 'text-primary underline-offset-4 hover:underline'
};

const SIZES = {
	default: 'h-9 px-4 py-2 has-[>svg]:px-3',
	sm: 'h-8 gap-1.5 px-3 has-[>svg]:px-2.5',
	lg: 'h-10 px-6 has-[>svg]:px-4',
	icon: 'size-9',
	'icon-sm': 'size-8',
	'icon-lg': 'size-10'
};

export type ButtonVariant = keyof typeof VARIANTS;
export type ButtonSize = keyof typeof SIZES;

interface ButtonLook {
	variant?: ButtonVariant;
	size?: ButtonSize;
	class?: string;
}

/** The classes of a button of that variant and size; a class passed in wins over its own. */
export function button_variants(look: ButtonLook = {}): string {
	return merge_classes(BASE, VARIANTS[look.variant ?? 'default'], SIZES[look.size ?? 'default'], look.class);
}
