import { useRef, useState, type ChangeEvent } from "react";
import { Camera, Loader2 } from "lucide-react";
import type { Profile } from "../api/types";
import { ActorAvatar } from "../common/ActorAvatar";
import { translate } from "../i18n";

export interface ProfileTabProps {
  user: Profile;
  uploadAvatar?: (file: File) => Promise<Profile>;
  onProfileUpdated?: (profile: Profile) => void;
  onSignOut?: () => void;
}

/** Who the user is, their picture (replaceable), read-only names and sign-out. */
export function ProfileTab({ user, uploadAvatar, onProfileUpdated, onSignOut }: ProfileTabProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [avatarUrl, setAvatarUrl] = useState(user.avatarUrl ?? null);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const changePhoto = translate("settings.changePhoto", {
    defaultValue: "Changer la photo de profil",
  });
  const name = user.displayName || user.email || "";

  const onChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0] ?? null;
    // Cleared first, so choosing the same file again fires again.
    event.target.value = "";
    if (!file || !uploadAvatar) return;
    if (!file.type.startsWith("image/")) {
      setError(translate("settings.avatarInvalid", { defaultValue: "Choisissez une image." }));
      return;
    }
    setError(null);
    setUploading(true);
    try {
      const updated = await uploadAvatar(file);
      setAvatarUrl(updated.avatarUrl ?? null);
      onProfileUpdated?.(updated);
    } catch {
      setError(
        translate("settings.avatarError", { defaultValue: "Échec du téléversement. Réessayez." }),
      );
    } finally {
      setUploading(false);
    }
  };

  return (
    <div className="space-y-6" data-testid="settings-profile">
      <div className="flex items-center gap-4">
        <button
          type="button"
          aria-label={changePhoto}
          title={changePhoto}
          disabled={uploading || !uploadAvatar}
          onClick={() => chooser.current?.click()}
          className="group relative rounded-2xl focus-visible:ring-2 focus-visible:ring-indigo-500 focus-visible:outline-none disabled:cursor-default"
          data-testid="change-photo"
        >
          <ActorAvatar
            name={name}
            actorId={user.id}
            avatarUrl={avatarUrl}
            actorType={user.actorType}
            avatarColor={user.avatarColor}
            className="h-20 w-20 rounded-2xl text-2xl"
          />
          {uploading ? (
            <span className="absolute inset-0 flex items-center justify-center rounded-2xl bg-black/40">
              <Loader2 className="h-6 w-6 animate-spin text-white" aria-hidden="true" />
            </span>
          ) : null}
          <span
            aria-hidden="true"
            className="absolute -right-1 -bottom-1 flex h-7 w-7 items-center justify-center rounded-full border-2 border-white bg-indigo-600 text-white shadow group-hover:bg-indigo-700"
          >
            <Camera className="h-3.5 w-3.5" />
          </span>
        </button>
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          className="hidden"
          data-testid="avatar-input"
          onChange={(event) => void onChosen(event)}
        />
        <div className="min-w-0">
          <p className="truncate text-base font-semibold text-slate-900">{name}</p>
          {user.email ? <p className="truncate text-sm text-slate-500">{user.email}</p> : null}
          {error ? (
            <p role="alert" className="mt-1 text-sm text-red-600">
              {error}
            </p>
          ) : null}
        </div>
      </div>
      <dl className="grid grid-cols-2 gap-4">
        <ReadOnlyField
          label={translate("settings.firstName", { defaultValue: "Prénom" })}
          value={user.firstName}
        />
        <ReadOnlyField
          label={translate("settings.lastName", { defaultValue: "Nom" })}
          value={user.lastName}
        />
      </dl>
      {onSignOut ? (
        <button
          type="button"
          onClick={onSignOut}
          className="rounded-md border border-red-200 px-3 py-1.5 text-sm font-medium text-red-600 hover:bg-red-50"
          data-testid="settings-sign-out"
        >
          {translate("settings.logout", { defaultValue: "Se déconnecter" })}
        </button>
      ) : null}
    </div>
  );
}

function ReadOnlyField({ label, value }: { label: string; value: string | null | undefined }) {
  return (
    <div>
      <dt className="text-xs font-medium tracking-wide text-slate-500 uppercase">{label}</dt>
      <dd className="mt-1 rounded-md border border-slate-200 bg-slate-50 px-3 py-2 text-sm text-slate-800">
        {value || "—"}
      </dd>
    </div>
  );
}
