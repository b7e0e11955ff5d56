import { describe, expect, it } from "vitest";
import { instanceBaseUrl, normalizeInstanceUrl } from "./instanceUrl";

describe("normalizeInstanceUrl", () => {
  it.each([
    ["localhost:3000", "http://localhost:3000"],
    ["localhost", "http://localhost"],
    ["127.0.0.1:8080", "http://127.0.0.1:8080"],
    ["0.0.0.0:3000", "http://0.0.0.0:3000"],
    ["192.168.1.20:3000", "http://192.168.1.20:3000"],
    ["10.0.0.5", "http://10.0.0.5"],
    ["team.example.com", "https://team.example.com"],
    // Only the listed beginnings count: a public host that merely starts with digits gets https.
    ["100.64.0.1", "https://100.64.0.1"],
    ["http://team.example.com", "http://team.example.com"],
    ["https://localhost:3000", "https://localhost:3000"],
    // Nothing else changes: no trimming, no trailing-slash removal.
    ["team.example.com/", "https://team.example.com/"],
    [" team.example.com", "https:// team.example.com"],
  ])("%j becomes %j", (typed, expected) => {
    expect(normalizeInstanceUrl(typed)).toBe(expected);
  });
});

describe("instanceBaseUrl", () => {
  it("drops trailing slashes so request paths join with one slash", () => {
    expect(instanceBaseUrl("team.example.com//")).toBe("https://team.example.com");
    expect(instanceBaseUrl("http://localhost:3000")).toBe("http://localhost:3000");
  });
});
