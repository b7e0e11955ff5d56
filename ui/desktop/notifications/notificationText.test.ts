import { describe, expect, it } from "vitest";
import { mentionsUser, notificationBodyText } from "./notificationText";

const ID = "7a0f0f6e-5b4b-4d0e-9a43-1f1f1f1f1f1f";

describe("notification body text", () => {
  it.each([
    ["parentheses the author typed", "Réunion (urgent) à 15 h", "Réunion (urgent) à 15 h"],
    ["brackets the author typed", "Statut [brouillon] :)", "Statut [brouillon] :)"],
    ["a mention token", `Merci @[Camille Roy](${ID}) !`, "Merci @Camille Roy !"],
    [
      "document and channel tokens",
      `Voir +[Plan](${ID}) dans #[général](${ID})`,
      "Voir @Plan dans @général",
    ],
    ["a Markdown link", "Lire [la note](https://ex.com/a_(b)) vite", "Lire la note vite"],
    ["an image", "![capture](https://ex.com/c.png) ici", "capture ici"],
    [
      "emphasis, code, headings and quotes",
      "# Titre\n> **gras** _it_ ~~barré~~ `code`",
      "Titre gras it barré code",
    ],
    ["white space runs", "  un\n\n\tdeux   ", "un deux"],
    ["only formatting", "`**`", ""],
  ])("handles %s", (_name, input, expected) => {
    expect(notificationBodyText(input)).toBe(expected);
  });

  it("keeps the first 120 characters without cutting an emoji", () => {
    const text = "😀".repeat(130);
    expect(Array.from(notificationBodyText(text))).toHaveLength(120);
    expect(notificationBodyText("a".repeat(119) + "😀b")).toBe("a".repeat(119) + "😀");
  });

  it("tests mentions by the user's id only", () => {
    expect(mentionsUser(`@[Moi](${ID})`, ID)).toBe(true);
    expect(mentionsUser("[x]()", "")).toBe(false);
    expect(mentionsUser("hello", ID)).toBe(false);
  });
});
