import { afterEach, describe, expect, it } from "vitest";
import {
  browserFlagStorage,
  readMissionGroupCollapsed,
  readSectionCollapsed,
  writeMissionGroupCollapsed,
  writeSectionCollapsed,
  type FlagStorage,
} from "./collapsedState";

afterEach(() => localStorage.clear());

const refusing: FlagStorage = {
  read() {
    throw new Error("storage refused");
  },
  write() {
    throw new Error("storage refused");
  },
};

describe("section collapsed state", () => {
  it.each([
    ["true", false, true],
    ["false", true, false],
    [null, true, true],
    [null, false, false],
    ["yes", false, false],
  ])("reads stored %j with default %j as %j", (stored, fallback, collapsed) => {
    if (stored !== null) localStorage.setItem("chat_section_channels", stored);
    expect(readSectionCollapsed(browserFlagStorage, "channels", fallback)).toBe(collapsed);
  });

  it("writes under the section's key, custom sections included", () => {
    writeSectionCollapsed(browserFlagStorage, "custom:Équipe", true);
    writeSectionCollapsed(browserFlagStorage, "hidden", false);
    expect(localStorage.getItem("chat_section_custom:Équipe")).toBe("true");
    expect(localStorage.getItem("chat_section_hidden")).toBe("false");
  });
});

describe("mission group collapsed state", () => {
  it("stores 1 for collapsed and 0 for expanded, and reads anything else as expanded", () => {
    expect(readMissionGroupCollapsed(browserFlagStorage, "w-1")).toBe(false);
    writeMissionGroupCollapsed(browserFlagStorage, "w-1", true);
    expect(localStorage.getItem("norvex_mission_ws_w-1")).toBe("1");
    expect(readMissionGroupCollapsed(browserFlagStorage, "w-1")).toBe(true);
    writeMissionGroupCollapsed(browserFlagStorage, "__without_workspace__", false);
    expect(localStorage.getItem("norvex_mission_ws___without_workspace__")).toBe("0");
  });

  it("reads a failing storage as expanded and ignores write failures", () => {
    expect(readMissionGroupCollapsed(refusing, "w-1")).toBe(false);
    expect(() => writeMissionGroupCollapsed(refusing, "w-1", true)).not.toThrow();
  });
});
