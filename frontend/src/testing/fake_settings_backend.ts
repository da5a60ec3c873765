// For tests: the two settings stores of the back end in memory, behind the port interfaces, with
// writes that can be held open or made to fail.
import type { SettingsPort, StoredSettings, VaultSettingsPort } from '../settings/settings_ports';

export interface HeldWrite {
	entries: StoredSettings;
	release(): void;
	fail(error: string): void;
}

export interface WriteRecord {
	scope: 'global' | 'vault';
	vault_id: string | null;
	entries: StoredSettings;
}

export class FakeSettingsBackend {
	readonly global: StoredSettings = {};
	readonly vaults = new Map<string, StoredSettings>();
	readonly reads: { scope: 'global' | 'vault'; keys: string[] }[] = [];
	readonly writes: WriteRecord[] = [];
	/** While true, each global write waits in `held` until released or failed. */
	hold_writes = false;
	readonly held: HeldWrite[] = [];
	/** While true, each read answers what was stored when it was asked, once `release_reads` runs. */
	hold_reads = false;
	#held_reads: (() => void)[] = [];
	fail_reads: string | null = null;
	fail_writes: string | null = null;
	#listeners = new Set<(payload: unknown) => void>();

	vault(vault_id: string): StoredSettings {
		if (!this.vaults.has(vault_id)) this.vaults.set(vault_id, {});
		return this.vaults.get(vault_id) as StoredSettings;
	}

	emit(payload: unknown): void {
		for (const listener of this.#listeners) listener(payload);
	}

	get listener_count(): number {
		return this.#listeners.size;
	}

	#pick(map: StoredSettings, keys: readonly string[]): StoredSettings {
		const picked: StoredSettings = {};
		for (const key of keys) if (Object.hasOwn(map, key)) picked[key] = structuredClone(map[key]);
		return picked;
	}

	release_reads(): void {
		for (const release of this.#held_reads.splice(0)) release();
	}

	async #read<T>(scope: 'global' | 'vault', keys: readonly string[], answer: () => T): Promise<T> {
		this.reads.push({ scope, keys: [...keys] });
		if (this.fail_reads !== null) throw new Error(this.fail_reads);
		const value = answer();
		if (this.hold_reads) await new Promise<void>((resolve) => this.#held_reads.push(resolve));
		return value;
	}

	async #write(map: StoredSettings, record: WriteRecord): Promise<void> {
		this.writes.push(record);
		if (this.hold_writes && record.scope === 'global') {
			await new Promise<void>((resolve, reject) => {
				this.held.push({ entries: record.entries, release: resolve, fail: (error) => reject(new Error(error)) });
			});
		}
		if (this.fail_writes !== null) throw new Error(this.fail_writes);
		Object.assign(map, structuredClone(record.entries));
	}

	settings_port(): SettingsPort {
		return {
			get_setting: (key) =>
				this.#read('global', [key], () => (Object.hasOwn(this.global, key) ? structuredClone(this.global[key]) : null)),
			get_settings: (keys) => this.#read('global', keys, () => this.#pick(this.global, keys)),
			set_setting: (key, value) =>
				this.#write(this.global, { scope: 'global', vault_id: null, entries: { [key]: value } }),
			set_settings: (entries) => this.#write(this.global, { scope: 'global', vault_id: null, entries: { ...entries } }),
			subscribe_changes: async (callback) => {
				this.#listeners.add(callback);
				return () => this.#listeners.delete(callback);
			}
		};
	}

	vault_settings_port(): VaultSettingsPort {
		return {
			get_vault_setting: (vault_id, key) => this.#read('vault', [key], () => this.vault(vault_id)[key] ?? null),
			get_vault_settings: (vault_id, keys) => this.#read('vault', keys, () => this.#pick(this.vault(vault_id), keys)),
			set_vault_setting: (vault_id, key, value) =>
				this.#write(this.vault(vault_id), { scope: 'vault', vault_id, entries: { [key]: value } }),
			set_vault_settings: (vault_id, entries) =>
				this.#write(this.vault(vault_id), { scope: 'vault', vault_id, entries: { ...entries } })
		};
	}
}
