import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MessageBlock } from "../../api/types";
import type * as Sanitizer from "../markup/sanitizer";
import { BlockList } from "./BlockList";

// Collapsible bodies go through MessageContent, whose sanitiser cannot run inside happy-dom
// (see the helper); it is tested in a real engine instead.
vi.mock("../markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("../markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

afterEach(cleanup);

function show(
  blocks: MessageBlock[],
  options: { currentUserId?: string; withAction?: boolean } = {},
) {
  const onInteraction = vi.fn();
  const view = render(
    <BlockList
      blocks={blocks}
      messageId="m1"
      currentUserId={options.currentUserId}
      onInteraction={options.withAction === false ? undefined : onInteraction}
    />,
  );
  return { ...view, onInteraction };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("BlockList", () => {
  describe("mention invitation", () => {
    it("shows the sentence with the name in bold, and sends 'add' without values", () => {
      const { container, onInteraction } = show([
        { type: "mention_invite", block_id: "b1", actorName: "Bob" },
      ]);
      expect(container.textContent).toContain(
        "Vous avez mentionné Bob, mais cette personne n'est pas dans ce canal.",
      );
      expect(container.querySelector("strong")?.textContent).toBe("Bob");
      fireEvent.click(button("Les ajouter"));
      expect(onInteraction.mock.calls).toEqual([["m1", "b1", "add"]]);
    });
  });

  describe("actions", () => {
    const actions: MessageBlock = {
      type: "actions",
      blockId: "b2",
      elements: [
        { text: "Approve", actionId: "approve", style: "primary" },
        { text: "Reject", action_id: "reject", style: "danger" },
      ],
    };

    it("disables every button and shows a spinner on the pressed one while pending", () => {
      const { onInteraction } = show([actions]);
      fireEvent.click(button("Reject"));
      fireEvent.click(button("Approve"));
      expect(onInteraction.mock.calls).toEqual([["m1", "b2", "reject"]]);
      expect(button("Approve").disabled).toBe(true);
      expect(button("Reject").disabled).toBe(true);
      expect(button("Reject").querySelector("[data-spinner]")).not.toBeNull();
      expect(button("Approve").querySelector("[data-spinner]")).toBeNull();
    });

    it("shows the buttons of a block without id, but sends nothing when one is pressed", () => {
      const { onInteraction } = show([{ ...actions, blockId: undefined }]);
      fireEvent.click(button("Approve"));
      expect(onInteraction).not.toHaveBeenCalled();
      expect(button("Approve").disabled).toBe(false);
    });

    it("disables the buttons when there is no interaction action", () => {
      show([actions], { withAction: false });
      expect(button("Approve").disabled).toBe(true);
    });

    it("styles buttons by their style", () => {
      show([actions]);
      expect(button("Approve").className).toContain("bg-indigo-600");
      expect(button("Reject").className).toContain("bg-red-600");
    });
  });

  describe("form", () => {
    const form = (fields: unknown[], extra: Partial<MessageBlock> = {}): MessageBlock => ({
      type: "form",
      block_id: "f1",
      fields,
      ...extra,
    });

    it("marks only the empty required text field, not the unticked required check box", () => {
      const { container, onInteraction } = show([
        form([
          { key: "title", label: "Title", type: "text", required: true },
          { key: "agree", label: "I agree", type: "checkbox", required: true },
        ]),
      ]);
      fireEvent.click(button("Soumettre"));
      expect(onInteraction).not.toHaveBeenCalled();
      const errors = Array.from(container.querySelectorAll("p"), (node) => node.textContent);
      expect(errors).toEqual(["Ce champ est requis"]);
      expect(screen.getByLabelText("Title*").className).toContain("border-red-500");
    });

    it("clears a field's error when the field is edited", () => {
      show([form([{ key: "title", label: "Title", required: true }])]);
      fireEvent.click(button("Soumettre"));
      fireEvent.change(screen.getByLabelText("Title*"), { target: { value: "x" } });
      expect(screen.queryByText("Ce champ est requis")).toBeNull();
    });

    it("starts a select without placeholder on an empty '—' choice, required like any field", () => {
      show([
        form([
          {
            key: "size",
            label: "Size",
            type: "select",
            required: true,
            options: [{ value: "s", label: "Small" }],
          },
        ]),
      ]);
      const select = screen.getByLabelText("Size*") as HTMLSelectElement;
      expect(select.value).toBe("");
      expect(select.options[0].textContent).toBe("\u2014");
      fireEvent.click(button("Soumettre"));
      expect(screen.getByText("Ce champ est requis")).toBeTruthy();
    });

    it("sends every field's answer under its key, then disables the whole form", () => {
      const { onInteraction } = show([
        form(
          [
            { key: "title", label: "Title", placeholder: "Name it" },
            { name: "notes", type: "textarea" },
            {
              key: "size",
              label: "Size",
              type: "select",
              placeholder: "Pick",
              options: [{ value: "s", label: "Small" }],
            },
            { key: "due", label: "Due", type: "date" },
            { key: "agree", label: "Agree", type: "checkbox" },
          ],
          { submitLabel: "Send" },
        ),
      ]);
      fireEvent.change(screen.getByPlaceholderText("Name it"), { target: { value: "Plan" } });
      fireEvent.change(screen.getByLabelText("Size"), { target: { value: "s" } });
      fireEvent.change(screen.getByLabelText("Due"), { target: { value: "2024-05-01" } });
      fireEvent.click(screen.getByLabelText("Agree"));
      fireEvent.click(button("Send"));
      fireEvent.click(button("Send"));
      expect(onInteraction.mock.calls).toEqual([
        [
          "m1",
          "f1",
          "submit",
          { title: "Plan", notes: "", size: "s", due: "2024-05-01", agree: true },
        ],
      ]);
      expect(button("Send").disabled).toBe(true);
      expect(button("Send").querySelector("[data-spinner]")).not.toBeNull();
      expect((screen.getByPlaceholderText("Name it") as HTMLInputElement).disabled).toBe(true);
      expect((screen.getByLabelText("Agree") as HTMLInputElement).disabled).toBe(true);
    });

    it("sends nothing from a form without block id", () => {
      const { onInteraction } = show([form([{ key: "a", label: "A" }], { block_id: undefined })]);
      fireEvent.click(button("Soumettre"));
      expect(onInteraction).not.toHaveBeenCalled();
    });

    it("replaces a form meant for another user by the waiting notice", () => {
      const { container } = show([form([{ key: "a", label: "A" }], { visibleTo: "u2" })], {
        currentUserId: "u1",
      });
      expect(container.textContent).toBe("Action en attente de validation");
      expect(container.querySelector("input, textarea, select, button")).toBeNull();
    });

    it("shows a form meant for the current user", () => {
      show([form([{ key: "a", label: "A" }], { visibleTo: "u1" })], { currentUserId: "u1" });
      expect(screen.getByLabelText("A")).toBeTruthy();
    });
  });

  describe("display-only blocks", () => {
    it("shows a section with its icon, light emphasis and tags", () => {
      const { container } = show([
        {
          type: "section",
          icon: "check-circle",
          text: "Step *two* is **done**",
          fields: [{ text: "2 min" }],
        },
      ]);
      expect(container.querySelector("em")?.textContent).toBe("two");
      expect(container.querySelector("strong")?.textContent).toBe("done");
      expect(container.querySelector('[data-icon="check-circle"]')).not.toBeNull();
      expect(screen.getByText("2 min")).toBeTruthy();
    });

    it("shows nothing for an empty section, an unknown type or an unknown icon", () => {
      const { container } = show([
        { type: "section", text: "" },
        { type: "carousel", text: "hidden" },
        { type: "context", elements: [{ icon: "rocket", text: "plain" }] },
      ]);
      expect(container.textContent).toBe("plain");
      expect(container.querySelector("[data-icon]")).toBeNull();
    });

    it("shows progress as done/total and percentage, with a bar of that width", () => {
      const { container } = show([{ type: "progress", done: 3, total: 4 }]);
      expect(container.textContent).toBe("3/4 \u2014 75%");
      const bar = container.querySelector('[role="progressbar"] > div') as HTMLElement;
      expect(bar.style.width).toBe("75%");
    });

    it("shows an empty bar for a zero total", () => {
      const { container } = show([{ type: "progress", done: 0, total: 0 }]);
      expect(container.textContent).toBe("0/0 \u2014 0%");
      expect(
        (container.querySelector('[role="progressbar"] > div') as HTMLElement).style.width,
      ).toBe("0%");
    });

    it("shows context items with known icons, a divider and a header", () => {
      const { container } = show([
        { type: "header", text: "Report" },
        { type: "divider" },
        { type: "context", elements: [{ icon: "users", text: "3 people" }] },
      ]);
      expect(within(container).getByText("Report").className).toContain("font-bold");
      expect(container.querySelector("hr")).not.toBeNull();
      expect(container.querySelector('[data-icon="users"]')).not.toBeNull();
    });

    it("opens a collapsible on click and shows its body as a message text", () => {
      const { container } = show([{ type: "collapsible", title: "Details", content: "**deep**" }]);
      const header = button("Details");
      expect(header.getAttribute("aria-expanded")).toBe("false");
      expect(container.querySelector(".message-content")).toBeNull();
      fireEvent.click(header);
      expect(header.getAttribute("aria-expanded")).toBe("true");
      expect(container.querySelector(".message-content strong")?.textContent).toBe("deep");
      fireEvent.click(header);
      expect(container.querySelector(".message-content")).toBeNull();
    });
  });

  it("shows nothing for an absent or empty list", () => {
    const { container } = render(<BlockList blocks={undefined} messageId="m1" />);
    expect(container.innerHTML).toBe("");
  });
});
