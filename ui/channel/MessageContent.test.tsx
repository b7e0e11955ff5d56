import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DELETED_MESSAGE_TEXT, MessageContent } from "./MessageContent";
import { renderMessageMarkup } from "./markup/renderMessageMarkup";
import type * as Sanitizer from "./markup/sanitizer";

// happy-dom cannot host the sanitiser (see the helper); it is tested in a real engine instead.
vi.mock("./markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("./markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

afterEach(cleanup);

function ChannelPage() {
  return <p>channel page {useParams().channelId}</p>;
}

function renderInApp(content: string) {
  return render(
    <MemoryRouter initialEntries={["/"]}>
      <Routes>
        <Route path="/" element={<MessageContent content={content} />} />
        <Route path="/channels/:channelId" element={<ChannelPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("MessageContent", () => {
  it("shows a chip inline in its paragraph, exactly where the token stood", () => {
    const { container } = render(<MessageContent content="Hi @[Alice](3f2a-77) :)" />);
    const paragraph = container.querySelector(".message-content > p")!;
    expect(Array.from(paragraph.childNodes, (node) => node.textContent)).toEqual([
      "Hi ",
      "Alice",
      " \u{1F642}",
    ]);
    expect(paragraph.querySelector("[data-mention-chip]")?.getAttribute("data-mention-chip")).toBe(
      "actor",
    );
  });

  it("opens a channel chip's channel inside the application", () => {
    renderInApp("see #[dev](3c4d)");
    fireEvent.click(screen.getByText("dev"));
    expect(screen.getByText("channel page 3c4d")).toBeTruthy();
  });

  it("does nothing when an actor chip is clicked", () => {
    renderInApp("ping @[Alice](3f2a-77)");
    fireEvent.click(screen.getByText("Alice"));
    expect(screen.getByText("Alice")).toBeTruthy();
    expect(screen.getByText("Alice").closest("a")).toBeNull();
  });

  it("links a document chip to the document path, for the system browser", () => {
    render(<MessageContent content="+[Plan.pdf](9f0e)" />);
    const chip = screen.getByText("Plan.pdf").closest("a")!;
    expect(chip.getAttribute("href")).toBe("/documents/files/9f0e");
    expect(chip.getAttribute("target")).toBe("_blank");
    expect(chip.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it("shows a chip inside a link as a plain label, never a link within a link", () => {
    const { container } = render(
      <MessageContent content={'<a href="https://a.b">see #[dev](3c4d)</a>'} />,
    );
    expect(container.querySelectorAll("a a")).toHaveLength(0);
    expect(screen.getByText("dev").closest("[data-mention-chip]")?.tagName).toBe("SPAN");
  });

  it("shows only the fixed deleted text for a deleted message, whatever its content", () => {
    const { container } = render(<MessageContent content="**secret** @[A](1)" isDeleted />);
    expect(container.textContent).toBe(DELETED_MESSAGE_TEXT);
    expect(DELETED_MESSAGE_TEXT).toBe("Ce message a été supprimé.");
  });

  it("renders an empty container for an empty text", () => {
    const { container } = render(<MessageContent content="" />);
    const box = container.querySelector(".message-content")!;
    expect(box.childNodes).toHaveLength(0);
  });

  // Guards against white-space text inside table structure, which React reports as invalid.
  it("renders a table without React errors", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { container } = render(<MessageContent content={"| a | b |\n|---|---|\n| 1 | 2 |"} />);
    expect(container.querySelectorAll("td")).toHaveLength(2);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("shows the new text when the content changes", () => {
    const { container, rerender } = render(<MessageContent content="first" />);
    rerender(<MessageContent content="second" />);
    expect(container.textContent?.trim()).toBe("second");
  });

  it("converts a distinct text once and reuses the result", () => {
    const text = "reused **text** @[Bob](1a2b)";
    expect(renderMessageMarkup(text)).toBe(renderMessageMarkup(text));
  });

  it("keeps the rendered elements when redrawn with the same text", () => {
    const { container, rerender } = render(<MessageContent content="same **text**" />);
    const strong = container.querySelector("strong");
    act(() => rerender(<MessageContent content="same **text**" />));
    expect(container.querySelector("strong")).toBe(strong);
  });
});
