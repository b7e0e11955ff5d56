export { AppSessionRoot } from "./AppSessionRoot";
export { SessionRoot, type SessionRootProps } from "./SessionRoot";
export type { SignedInFrameProps } from "./SignedInPlaceholder";
export { appSession, credentials, refreshIfExpired, signOut, silentReauth } from "./appSession";
export { instanceBaseUrl, normalizeInstanceUrl } from "./instanceUrl";
export { fetchOAuthConfig } from "./oauthConfig";
export {
  OAuthTokenError,
  isTokenExpired,
  refreshSession,
  startAuthorization,
  type OAuthSettings,
  type TokenResponse,
  type TokenSet,
} from "./oauth";
