import Item from './toggle_group_item.svelte';
import Root from './toggle_group.svelte';

export { Root, Item, Root as ToggleGroup, Item as ToggleGroupItem };
