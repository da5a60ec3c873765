import List from './tabs_list.svelte';
import Trigger from './tabs_trigger.svelte';
import Root from './tabs.svelte';

export { Root, List, Trigger, Root as Tabs, List as TabsList, Trigger as TabsTrigger };
