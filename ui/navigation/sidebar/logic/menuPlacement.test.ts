import { describe, expect, it } from "vitest";
import { placeChannelMenu } from "./menuPlacement";

describe("channel menu placement", () => {
  const window = { width: 1200, height: 800 };

  it.each([
    ["at the pointer when it fits", { x: 100, y: 200 }, { left: 100, top: 200 }],
    [
      "240 px from the right edge when opened 50 px from it",
      { x: 1150, y: 200 },
      { left: 960, top: 200 },
    ],
    [
      "320 px above the bottom edge when opened near it",
      { x: 100, y: 790 },
      { left: 100, top: 480 },
    ],
    ["pulled both ways in the bottom-right corner", { x: 1199, y: 799 }, { left: 960, top: 480 }],
  ])("opens %s", (_case, pointer, place) => {
    expect(placeChannelMenu(pointer, window)).toEqual(place);
  });

  it("never leaves the window by the top or left edge", () => {
    expect(placeChannelMenu({ x: 100, y: 100 }, { width: 200, height: 300 })).toEqual({
      left: 0,
      top: 0,
    });
  });
});
