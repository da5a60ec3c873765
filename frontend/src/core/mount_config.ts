/**
 * How a document window starts when the back end assigned it no launch target: whether it first
 * forgets every store and operation, and which vault it opens when none is open.
 */
export interface MountConfig {
	reset_app_state: boolean;
	bootstrap_default_vault_path: string | null;
}
