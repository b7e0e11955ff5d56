import { describe, expect, it } from "vitest";
import { FLIGHT_SIZE_UNITS, formatFileSize } from "./formatFileSize";

describe("formatFileSize", () => {
  it.each([
    [7, "7 B", "7 o"],
    [1023, "1023 B", "1023 o"],
    [1024, "1 KB", "1 Ko"],
    [1536, "2 KB", "2 Ko"],
    [600_000, "586 KB", "586 Ko"],
    [1_048_576, "1.0 MB", "1.0 Mo"],
    [1_572_864, "1.5 MB", "1.5 Mo"],
    [5_242_880, "5.0 MB", "5.0 Mo"],
  ])("%i bytes: %s in a message, %s in the flight panel", (bytes, message, flight) => {
    expect(formatFileSize(bytes)).toBe(message);
    expect(formatFileSize(bytes, FLIGHT_SIZE_UNITS)).toBe(flight);
  });
});
