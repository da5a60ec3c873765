import { Pane } from 'paneforge';
import Handle from './resizable_handle.svelte';
import PaneGroup from './resizable_pane_group.svelte';

// Panes are paneforge's own component; only the group and the handle carry our look.
export { PaneGroup, Pane, Handle, PaneGroup as ResizablePaneGroup, Pane as ResizablePane, Handle as ResizableHandle };
