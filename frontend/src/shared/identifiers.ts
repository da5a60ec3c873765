// Plain texts under distinct names, so that a vault id cannot be passed where a note path is due.
declare const kind: unique symbol;
type Kind<K extends string> = string & { readonly [kind]: K };

export type VaultId = Kind<'VaultId'>;
export type VaultPath = Kind<'VaultPath'>;
export type NotePath = Kind<'NotePath'>;
export type MarkdownText = Kind<'MarkdownText'>;
export type AssetPath = Kind<'AssetPath'>;

export const as_vault_id = (text: string) => text as VaultId;
export const as_vault_path = (text: string) => text as VaultPath;
export const as_note_path = (text: string) => text as NotePath;
export const as_markdown_text = (text: string) => text as MarkdownText;
export const as_asset_path = (text: string) => text as AssetPath;
