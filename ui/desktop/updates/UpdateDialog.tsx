import { useStore } from "zustand";
import type { UpdateController } from "./updateController";

function message(status: string, version: string, dmg: boolean, detail: string | null): string {
  if (status === "package-managed" && detail) return detail;
  if (status === "error") {
    return dmg
      ? "Le téléchargement n'a pas pu être ouvert. Réessayez."
      : "L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application.";
  }
  if (status === "downloading") return `Téléchargement de la version ${version} en cours…`;
  if (dmg) {
    return `La version ${version} d'Norvex est disponible. Téléchargez le DMG, puis remplacez Norvex dans Applications.`;
  }
  return `La version ${version} d'Norvex est prête à être installée.`;
}

/** Offers a newer version; no close control: the user postpones or installs. */
export function UpdateDialog({ controller }: { controller: UpdateController }) {
  const { version, status, progress, installMode, detail } = useStore(controller.store);
  if (status === "idle" || !version) return null;
  const dmg = installMode === "dmg-download";
  const mainLabel =
    status === "error" ? "Réessayer" : dmg ? "Télécharger le DMG" : "Installer et redémarrer";
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-dialog-title"
      data-testid="update-dialog"
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 9999,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "rgba(0,0,0,0.4)",
      }}
    >
      <div
        style={{
          width: 380,
          maxWidth: "90vw",
          background: "#fff",
          borderRadius: 12,
          boxShadow: "0 10px 40px rgba(0,0,0,0.25)",
          padding: 24,
          fontFamily: "inherit",
        }}
      >
        <h2
          id="update-dialog-title"
          style={{ fontSize: 17, fontWeight: 600, color: "#111827", margin: 0 }}
        >
          Nouvelle version disponible
        </h2>
        <p style={{ fontSize: 14, lineHeight: 1.5, color: "#4b5563", margin: "8px 0 20px" }}>
          {message(status, version, dmg, detail)}
        </p>
        {status === "downloading" ? (
          <div
            role="progressbar"
            aria-valuenow={progress}
            aria-valuemin={0}
            aria-valuemax={100}
            style={{
              height: 8,
              width: "100%",
              borderRadius: 4,
              background: "#e5e7eb",
              overflow: "hidden",
            }}
          >
            <div
              style={{
                height: "100%",
                width: `${progress}%`,
                background: "#3b82f6",
                borderRadius: 4,
                transition: "width 0.2s ease",
              }}
            />
          </div>
        ) : (
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <button
              type="button"
              onClick={controller.dismiss}
              style={{
                padding: "8px 14px",
                borderRadius: 8,
                fontSize: 14,
                cursor: "pointer",
                background: "#fff",
                border: "1px solid #d1d5db",
                color: "#374151",
                fontWeight: 500,
              }}
            >
              Plus tard
            </button>
            {status !== "package-managed" && (
              <button
                type="button"
                onClick={() => void controller.install()}
                style={{
                  padding: "8px 14px",
                  borderRadius: 8,
                  fontSize: 14,
                  cursor: "pointer",
                  background: "#3b82f6",
                  color: "#fff",
                  border: "none",
                  fontWeight: 600,
                }}
              >
                {mainLabel}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
