declare const __NORVEX_VAULT_PASSPHRASE__: string;
