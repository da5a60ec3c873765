/** Whether this window is the one that loads and saves its vault's session. */
export class SessionStore {
	owns_vault_session = $state(false);

	set_owns_vault_session(owns: boolean): void {
		this.owns_vault_session = owns;
	}
}
