import { describe, expect, it } from "vitest";
import { formatFileSize } from "./formatFileSize";

describe("formatFileSize", () => {
  it.each([
    [7, "7 o", "7 B"],
    [1023, "1023 o", "1023 B"],
    [1024, "1 Ko", "1 KB"],
    [1536, "2 Ko", "2 KB"],
    [600_000, "586 Ko", "586 KB"],
    [1_048_576, "1,0 Mo", "1.0 MB"],
    [1_572_864, "1,5 Mo", "1.5 MB"],
    [5_242_880, "5,0 Mo", "5.0 MB"],
  ])("%i bytes: %s in French, %s in English", (bytes, french, english) => {
    expect(formatFileSize(bytes, "fr")).toBe(french);
    expect(formatFileSize(bytes, "en")).toBe(english);
  });

  it("follows the interface language when none is named", () => {
    expect(formatFileSize(600_000)).toBe("586 Ko");
  });
});
