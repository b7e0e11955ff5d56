import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { MessagesSquare } from "lucide-react";
import { useChannelStore } from "../../state/channelStore";
import { translate } from "../../i18n";
import { landingTarget, type LastPage } from "./lastPage";

/**
 * "/": reopens the page the user had open at the last run, else opens the first channel, or
 * invites the user to browse when there is none. The remembered page is dropped by the frame once
 * the user stands on a real place, not here: the router applies a navigation as a transition, so
 * dropping it before that lands would redraw this view for the first channel and go there instead.
 *
 * The user comes first: a click on a sidebar row drawn in the same update as this view's target
 * can reach the router before this view's effect runs (and the router's own update is a
 * transition, so "/" stays drawn meanwhile). The address is therefore read live when acting, and
 * once it has left the place this view was drawn for, this view moves no one.
 */
export function LandingView({ remembered = null }: { remembered?: LastPage | null }) {
  const channels = useChannelStore((s) => s.channels);
  const target = landingTarget(
    remembered,
    channels.map((c) => c.id),
  );
  const navigate = useNavigate();
  const { pathname } = useLocation();
  useEffect(() => {
    if (!target || !addressStillAt(pathname)) return;
    void navigate(target, { replace: true });
  }, [target, navigate, pathname]);

  if (target) {
    return (
      <div className="flex flex-1 items-center justify-center animate-pulse text-slate-400">
        ...
      </div>
    );
  }
  return (
    <div
      className="flex flex-1 flex-col items-center justify-center gap-3 text-center"
      data-testid="landing-empty"
    >
      <MessagesSquare className="h-12 w-12 text-slate-300" aria-hidden="true" />
      <h2 className="text-lg font-semibold text-slate-800">
        {translate("nav.title", { defaultValue: "norvex" })}
      </h2>
      <p className="text-sm text-slate-500">
        {translate("common.noMessages", {
          defaultValue: "Aucun message. Démarrez la conversation !",
        })}
      </p>
      <button
        type="button"
        onClick={() => void navigate("/browse")}
        className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700"
      >
        {translate("common.browseChannels", { defaultValue: "Parcourir les canaux" })}
      </button>
    </div>
  );
}

/** Whether the window's address is still the one this view was drawn for (no one navigated since). */
function addressStillAt(pathname: string): boolean {
  return window.location.pathname === pathname;
}
