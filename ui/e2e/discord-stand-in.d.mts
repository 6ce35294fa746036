// Types of the Discord stand-in (plain JavaScript, shared with the desktop test).

export const DISCORD_CLIENT_ID: string;
export const DISCORD_CLIENT_SECRET: string;

/** The account the user is signed in with at Discord. */
export interface DiscordAccount {
  username: string;
  global_name?: string | null;
  email?: string | null;
  verified: boolean;
}

export interface DiscordStandIn {
  /** What --discord-base names. */
  base: string;
  /** Who authorises the next sign-ins; null: the user refuses. */
  setAccount(account: DiscordAccount | null): void;
  /** The return address the clan's host registered at Discord. */
  setRegisteredRedirect(uri: string): void;
  /** 'drop': the token endpoint closes connections unanswered. */
  setFailure(failure: 'drop' | null): void;
  /** Code exchanges asked for so far. */
  tokenRequests(): number;
  close(): Promise<void>;
}

export function startDiscordStandIn(options: { redirectUri: string }): Promise<DiscordStandIn>;
