export * from './hotkey_types';
export * from './key_string';
export * from './key_event';
export * from './default_hotkeys';
export * from './binding_map';
export * from './hotkey_dispatcher';
