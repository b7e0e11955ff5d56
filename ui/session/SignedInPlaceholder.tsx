// Stands in for the application frame while the workspace screens are not mounted here.
import type { Profile } from "../api";
import { DragStrip } from "../common/DragStrip";

export interface SignedInFrameProps {
  user: Profile | null;
  instanceUrl: string;
  onSignOut(): void;
}

export function displayNameOf(user: Profile): string {
  const fullName = [user.firstName, user.lastName].filter(Boolean).join(" ");
  return user.displayName || fullName || user.email || "";
}

export function SignedInPlaceholder({ user, instanceUrl, onSignOut }: SignedInFrameProps) {
  const name = user ? displayNameOf(user) : "";
  return (
    <div className="flex h-full flex-col bg-gray-50 text-gray-900" data-testid="signed-in-frame">
      <DragStrip className="bg-[#101828]" />
      <main className="flex flex-1 flex-col items-center justify-center gap-2 px-6 pb-8">
        <p className="text-sm text-gray-500">Connecté en tant que</p>
        <p className="text-xl font-semibold" data-testid="signed-in-user">
          {name || "…"}
        </p>
        <p className="text-xs text-gray-400">{instanceUrl}</p>
        <button
          type="button"
          className="mt-4 rounded-lg bg-gray-200 px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-300"
          onClick={onSignOut}
          data-testid="sign-out"
        >
          Se déconnecter
        </button>
      </main>
    </div>
  );
}
