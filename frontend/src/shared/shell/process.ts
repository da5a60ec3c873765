import { invoke } from './core';

export function restart(): Promise<void> {
	return invoke('plugin:process|restart', {});
}
