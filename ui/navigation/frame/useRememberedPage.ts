import { useEffect, useState } from "react";
import { lastPageOf, readLastPage, rememberLastPage, type LastPage } from "./lastPage";

/**
 * The page open at the last run, for the landing view to reopen once. Every real place the user
 * reaches is remembered for the next run and ends the wait for the old one; the start document
 * ("/index.html") and unknown paths only pass through on their way to "/", so they change nothing.
 */
export function useRememberedPage(pathname: string): LastPage | null {
  const [remembered, setRemembered] = useState(readLastPage);
  useEffect(() => {
    if (!lastPageOf(pathname)) return;
    rememberLastPage(pathname);
    setRemembered(null);
  }, [pathname]);
  return remembered;
}
