import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Attachment } from "../../api/types";
import { AttachmentTile } from "./AttachmentTile";
import { fitPicture, statedSizeOf, TILE_BOUND } from "./imageBox";

afterEach(cleanup);

describe("the drawn size of a picture", () => {
  it.each([
    [
      "a wide photo shrinks to the width",
      { width: 1600, height: 900 },
      { width: 320, height: 180 },
    ],
    [
      "a tall capture shrinks to the height",
      { width: 600, height: 1200 },
      { width: 120, height: 240 },
    ],
    ["one that fits is kept", { width: 300, height: 200 }, { width: 300, height: 200 }],
    ["a tiny square is enlarged", { width: 16, height: 16 }, { width: 128, height: 128 }],
    [
      "a small banner keeps its proportions",
      { width: 100, height: 50 },
      { width: 128, height: 64 },
    ],
    ["a hairline stays clickable", { width: 1, height: 1000 }, { width: 24, height: 240 }],
  ])("%s", (_name, natural, drawn) => {
    expect(fitPicture(natural, TILE_BOUND)).toEqual(drawn);
  });

  it.each([
    ["on the attachment", { width: 800, height: 600 }, { width: 800, height: 600 }],
    ["in its metadata", { metadata: { width: "640", height: 480 } }, { width: 640, height: 480 }],
    ["not at all", {}, null],
    ["half", { width: 800 }, null],
    ["nonsense", { width: -3, height: "x" }, null],
  ])("a stated size %s", (_name, fields, size) => {
    expect(statedSizeOf(fields)).toEqual(size);
  });
});

const picture = (extra: Partial<Attachment> = {}): Attachment => ({
  id: "a1",
  name: "capture.png",
  url: "/documents/files/a1?sig=x",
  previewUrl: "/documents/files/a1?sig=x",
  contentType: "image/png",
  size: 2048,
  attachableId: "a1",
  ...extra,
});

const frameOf = () => {
  const frame = screen.getByTestId("attachment-picture-frame");
  return [frame.style.width, frame.style.height];
};

describe("a picture under a message", () => {
  it("reserves its box from the stated size, so nothing moves when it loads", () => {
    render(<AttachmentTile attachment={picture({ width: 1600, height: 900 })} onOpen={() => {}} />);
    expect(frameOf()).toEqual(["20rem", "11.25rem"]);
    const img = screen.getByRole("img", { name: "capture.png" });
    expect([img.style.width, img.style.height]).toEqual(["20rem", "11.25rem"]);
  });

  // Without a stated size the frame's height is fixed; only its width follows the loaded picture.
  it.each([
    ["a tiny square fills the frame's height", 16, 16, ["12rem", "12rem"], ["12rem", "12rem"]],
    [
      "a wide photo is drawn whole at most 20 rem wide",
      1280,
      720,
      ["20rem", "12rem"],
      ["20rem", "11.25rem"],
    ],
    ["a tall capture makes a narrow tile", 600, 1200, ["6rem", "12rem"], ["6rem", "12rem"]],
  ])("without a stated size: %s", (_name, width, height, frame, drawn) => {
    render(<AttachmentTile attachment={picture()} onOpen={() => {}} />);
    expect(frameOf()).toEqual(["16rem", "12rem"]);
    const img = screen.getByRole("img", { name: "capture.png" });
    expect(img.style.opacity).toBe("0");
    Object.defineProperty(img, "naturalWidth", { value: width });
    Object.defineProperty(img, "naturalHeight", { value: height });
    fireEvent.load(img);
    expect(frameOf()).toEqual(frame);
    expect([img.style.width, img.style.height, img.style.opacity]).toEqual([...drawn, ""]);
  });

  it("shows a picture mark in the same frame when the picture cannot be loaded", () => {
    render(<AttachmentTile attachment={picture()} onOpen={() => {}} />);
    fireEvent.error(screen.getByRole("img", { name: "capture.png" }));
    expect(frameOf()).toEqual(["16rem", "12rem"]);
    expect(screen.getByTestId("attachment-picture-frame").querySelector("img")).toBeNull();
    expect(screen.getByLabelText("capture.png")).toBeTruthy();
  });
});
