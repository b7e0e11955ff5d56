import { DragStrip } from "../common/DragStrip";
import { useTranslate } from "../i18n";
import { ProductMark } from "./ProductMark";

export interface SignInScreenProps {
  typedUrl: string;
  history: string[];
  signingIn: boolean;
  error: string;
  /** The stored session's server while it is away (its restore is retried on its own). */
  awayUrl?: string;
  onTypedUrlChange(url: string): void;
  onSubmit(): void;
  onCancel(): void;
}

const SCHEME = /^https?:\/\//;

export function SignInScreen({
  typedUrl,
  history,
  signingIn,
  error,
  awayUrl = "",
  onTypedUrlChange,
  onSubmit,
  onCancel,
}: SignInScreenProps) {
  const t = useTranslate();
  return (
    <div className="flex h-full flex-col bg-white text-gray-900" data-testid="signin-screen">
      <DragStrip />
      <main className="flex flex-1 flex-col items-center justify-center gap-3 px-6 pb-8">
        <ProductMark />
        <h1 className="mt-1 text-2xl font-semibold">norvex</h1>
        <p className="text-sm text-gray-500">Connectez-vous pour commencer</p>

        <input
          type="url"
          className="mt-2 w-80 rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm outline-none focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200 disabled:bg-gray-50 disabled:text-gray-400"
          placeholder="URL de votre instance (ex: equipe.example.com)"
          aria-label="URL de votre instance"
          autoComplete="url"
          spellCheck={false}
          value={typedUrl}
          disabled={signingIn}
          onChange={(event) => onTypedUrlChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !signingIn) onSubmit();
          }}
          data-testid="signin-url"
        />

        {!signingIn && history.length > 0 && (
          <ul className="flex w-80 flex-wrap justify-center gap-1.5" aria-label="Serveurs récents">
            {history.map((entry) => (
              <li key={entry}>
                <button
                  type="button"
                  className={`rounded-full px-2.5 py-0.5 text-xs transition-colors ${
                    entry === typedUrl
                      ? "bg-indigo-100 text-indigo-700 ring-1 ring-indigo-300"
                      : "bg-gray-100 text-gray-600 hover:bg-gray-200"
                  }`}
                  aria-pressed={entry === typedUrl}
                  onClick={() => onTypedUrlChange(entry)}
                  data-testid="signin-chip"
                >
                  {entry.replace(SCHEME, "")}
                </button>
              </li>
            ))}
          </ul>
        )}

        {awayUrl && !signingIn && (
          <p
            className="w-80 text-center text-sm text-amber-700"
            role="status"
            data-testid="signin-unreachable"
          >
            {t("session.signIn.awayRetrying", {
              defaultValue:
                "Le serveur {{host}} est injoignable pour le moment. Votre session reprendra dès qu'il répondra.",
              host: awayUrl.replace(SCHEME, ""),
            })}
          </p>
        )}

        {error && (
          <p
            className="w-80 text-center text-sm text-red-600"
            role="alert"
            data-testid="signin-error"
          >
            {error}
          </p>
        )}

        {signingIn ? (
          <>
            <p className="w-80 text-center text-sm text-gray-500" data-testid="signin-hint">
              Autorisez l&apos;application dans votre navigateur, puis revenez ici.
            </p>
            <button
              type="button"
              className="rounded-lg bg-gray-100 px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-200"
              onClick={onCancel}
              data-testid="signin-cancel"
            >
              Annuler
            </button>
          </>
        ) : (
          <button
            type="button"
            className="w-80 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-indigo-600"
            onClick={onSubmit}
            data-testid="signin-submit"
          >
            Se connecter
          </button>
        )}
      </main>
    </div>
  );
}
