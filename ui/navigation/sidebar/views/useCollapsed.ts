import { useCallback, useEffect, useState } from "react";
import {
  browserFlagStorage,
  readMissionGroupCollapsed,
  readSectionCollapsed,
  writeMissionGroupCollapsed,
  writeSectionCollapsed,
  type FlagStorage,
  type SectionKey,
} from "../logic/collapsedState";

/** Read once when the section appears, written back on every change (and once at the start). */
export function useCollapsedSection(
  section: SectionKey,
  defaultCollapsed: boolean,
  storage: FlagStorage = browserFlagStorage,
): [boolean, () => void] {
  const [collapsed, setCollapsed] = useState(() =>
    readSectionCollapsed(storage, section, defaultCollapsed),
  );
  useEffect(() => {
    writeSectionCollapsed(storage, section, collapsed);
  }, [storage, section, collapsed]);
  const toggle = useCallback(() => setCollapsed((held) => !held), []);
  return [collapsed, toggle];
}

/** Written only when the user toggles the group. */
export function useCollapsedMissionGroup(
  groupKey: string,
  storage: FlagStorage = browserFlagStorage,
): [boolean, () => void] {
  const [collapsed, setCollapsed] = useState(() => readMissionGroupCollapsed(storage, groupKey));
  const toggle = useCallback(() => {
    writeMissionGroupCollapsed(storage, groupKey, !collapsed);
    setCollapsed(!collapsed);
  }, [storage, groupKey, collapsed]);
  return [collapsed, toggle];
}
