import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DELETED_MESSAGE_TEXT, MessageContent } from "./MessageContent";
import {
  fragmentToReact,
  MAX_RENDERED_DEPTH,
  MAX_RENDERED_ELEMENTS,
} from "./markup/fragmentToReact";
import { renderMessageMarkup } from "./markup/renderMessageMarkup";
import { parseWithoutSanitising } from "./markup/testing/parseWithoutSanitising";
import type * as Sanitizer from "./markup/sanitizer";

// happy-dom parses markup unlike the engine (see the helper); the real parse is tested in WebKitGTK.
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

  describe("hostile content", () => {
    it("shows no chip for a placeholder typed as HTML, whatever its id and label", () => {
      const { container } = render(
        <MessageContent
          content={'<mention-actor data-name="PDG" data-id="ab12"></mention-actor> @[Bob](1a2b)'}
        />,
      );
      const chips = container.querySelectorAll("[data-mention-chip]");
      expect(Array.from(chips, (chip) => chip.textContent)).toEqual(["Bob"]);
    });

    it("keeps only code-language classes, and no data attribute", () => {
      const { container } = render(
        <MessageContent
          content={
            '<a class="fixed inset-0 z-50" href="https://x.test/" data-drag-region>cover</a>\n' +
            '<span class="absolute -top-96" data-message-scroller>x</span>\n' +
            "```ts\nlet a = 1;\n```"
          }
        />,
      );
      const classes = Array.from(
        container.querySelectorAll(".message-content [class]"),
        (element) => `${element.localName}.${element.getAttribute("class")}`,
      ).filter((entry) => !entry.includes("data-mention-chip"));
      expect(classes).toEqual(["code.language-ts"]);
      expect(container.querySelector("[data-drag-region], [data-message-scroller]")).toBeNull();
    });

    it("opens every link in a new context without opener or referrer, whatever was written", () => {
      const { container } = render(
        <MessageContent
          content={
            '<a href="https://a.test/" target="_top" rel="opener">raw</a> ' +
            '<a href="https://b.test/" target="_self">self</a> [md](https://c.test/) https://d.test/'
          }
        />,
      );
      const links = Array.from(container.querySelectorAll(".message-content a"));
      expect(links).toHaveLength(4);
      for (const link of links) {
        expect([link.getAttribute("target"), link.getAttribute("rel")]).toEqual([
          "_blank",
          "noopener noreferrer",
        ]);
      }
    });

    it.each([
      ["500 nested div", "<div>".repeat(500) + "deep words" + "</div>".repeat(500)],
      ["200 nested quotations", "> ".repeat(200) + "deep words"],
      [
        "nested spans and emphasis",
        "<span>".repeat(300) + "**deep** words" + "</span>".repeat(300),
      ],
    ])("flattens %s below the depth limit and keeps the words", (_, content) => {
      const { container } = render(<MessageContent content={content} />);
      const root = container.querySelector(".message-content")!;
      let deepest = 0;
      for (const element of Array.from(root.querySelectorAll("*"))) {
        let depth = 0;
        for (let node: Element | null = element; node && node !== root; node = node.parentElement)
          depth += 1;
        deepest = Math.max(deepest, depth);
      }
      expect(deepest).toBeLessThanOrEqual(MAX_RENDERED_DEPTH);
      expect(root.textContent?.replace(/\s+/g, " ").trim()).toBe("deep words");
    });

    it("leaves space between the words of blocks dissolved below the limit", () => {
      const deep = "<div>".repeat(40);
      const { container } = render(
        <MessageContent
          content={`${deep}<p>one</p><p>two</p><table><tr><td>three</td></tr></table>`}
        />,
      );
      const text = container.querySelector(".message-content")!.textContent ?? "";
      expect(text.replace(/\s+/g, " ").trim()).toBe("one two three");
    });

    it("formats a text up to its element budget and shows the rest as written", () => {
      const rows = Array.from({ length: 4_000 }, (_, index) => `|${index}|x|`);
      const content = `|n|x|\n|-|-|\n${rows.join("\n")}\nderniers mots @[Alice](3f2a-77)`;
      const { container } = render(<MessageContent content={content} />);
      const message = container.querySelector(".message-content")!;
      const formattedRows = message.querySelectorAll("tbody tr");
      expect(formattedRows.length).toBeGreaterThan(250);
      expect(message.querySelectorAll("*").length).toBeLessThan(2_000);
      expect(message.querySelector(".message-rest-notice")?.textContent).toBe(
        "Suite du message affichée sans mise en forme",
      );
      // Line feeds kept, the mention as its label, every row there once, formatted or not.
      const rest = message.querySelector(".message-rest-text")!.textContent ?? "";
      expect(rest.endsWith("|3999|x|\nderniers mots @Alice")).toBe(true);
      // Laid out in blocks of lines that together hold the whole rest.
      const blocks = Array.from(
        message.querySelectorAll(".message-rest-lines"),
        (b) => b.textContent,
      );
      expect(blocks.length).toBeGreaterThan(30);
      expect(blocks.join("")).toBe(rest);
      expect(blocks.every((block) => (block?.match(/\n/g) ?? []).length <= 100)).toBe(true);
      const lastFormatted = formattedRows[formattedRows.length - 1].textContent;
      expect(rest.startsWith(`|${Number(lastFormatted?.replace("x", "")) + 1}|x|\n`)).toBe(true);
    });

    it("dissolves elements past the most one message may build, keeping their text", () => {
      const nodes = fragmentToReact(parseWithoutSanitising("<b>mot</b> ".repeat(3_000)));
      const { container } = render(<div>{nodes}</div>);
      expect(container.querySelectorAll("b")).toHaveLength(MAX_RENDERED_ELEMENTS);
      expect(container.textContent?.trim().split(/\s+/)).toHaveLength(3_000);
    });
  });
});
