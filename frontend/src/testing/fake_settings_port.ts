// For tests: the global settings store in memory behind the settings-port methods the theme and
// hotkey services use, recording every write, with reads or writes that can be made to fail.
export class FakeSettingsPort {
	readonly stored: Record<string, unknown>;
	readonly writes: Record<string, unknown>[] = [];
	fail_reads: string | null = null;
	fail_writes: string | null = null;

	constructor(stored: Record<string, unknown> = {}) {
		this.stored = structuredClone(stored);
	}

	async get_setting(key: string): Promise<unknown> {
		if (this.fail_reads !== null) throw new Error(this.fail_reads);
		return Object.hasOwn(this.stored, key) ? structuredClone(this.stored[key]) : null;
	}

	async get_settings(keys: readonly string[]): Promise<Record<string, unknown>> {
		if (this.fail_reads !== null) throw new Error(this.fail_reads);
		const picked: Record<string, unknown> = {};
		for (const key of keys) if (Object.hasOwn(this.stored, key)) picked[key] = structuredClone(this.stored[key]);
		return picked;
	}

	async set_setting(key: string, value: unknown): Promise<void> {
		await this.set_settings({ [key]: value });
	}

	async set_settings(entries: Record<string, unknown>): Promise<void> {
		const copy = structuredClone(entries);
		this.writes.push(copy);
		if (this.fail_writes !== null) throw new Error(this.fail_writes);
		Object.assign(this.stored, copy);
	}
}
