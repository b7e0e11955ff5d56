import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { en } from "./en";
import { fr } from "./fr";
import {
  ACTIVE_LANGUAGE,
  FALLBACK_LANGUAGE,
  NAMESPACE,
  catalogue,
  translate,
  useTranslate,
} from "./index";

function leaves(tree: object, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === "string") out.set(key, value);
    else for (const [k, v] of leaves(value as object, `${key}.`)) out.set(k, v);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("catalogue shape", () => {
  const frLeaves = leaves(fr);
  const enLeaves = leaves(en);

  it("holds the same 298 keys in French and English", () => {
    expect([...frLeaves.keys()].sort()).toEqual([...enLeaves.keys()].sort());
    expect(frLeaves.size).toBe(298);
    const countUnder = (group: string) =>
      [...frLeaves.keys()].filter((k) => k.startsWith(`${group}.`)).length;
    expect([countUnder("activity"), countUnder("common"), countUnder("nav")]).toEqual([23, 272, 3]);
  });

  it("has a non-blank text for every key, with the same placeholders in both languages", () => {
    const allowed = new Set(["count", "channel", "date", "name", "start", "end"]);
    for (const [key, text] of frLeaves) {
      const english = enLeaves.get(key) ?? "";
      expect(text.trim(), key).not.toBe("");
      expect(english.trim(), key).not.toBe("");
      expect(placeholders(english), key).toEqual(placeholders(text));
      for (const name of placeholders(text))
        expect(allowed.has(name), `${key}: ${name}`).toBe(true);
    }
  });

  it("is ready as soon as the module is imported", () => {
    expect(catalogue.isInitialized).toBe(true);
    expect(catalogue.language).toBe("fr");
  });
});

describe("translate", () => {
  it.each([
    [
      "French plural rule puts 0 with the singular",
      "common.unreadPage.messageCount",
      { count: 0 },
      "0 message",
    ],
    ["one is singular", "common.unreadPage.messageCount", { count: 1 }, "1 message"],
    ["two is plural", "common.unreadPage.messageCount", { count: 2 }, "2 messages"],
    [
      "fills placeholders in their own order",
      "common.settingsPage.dndScheduleInfo",
      { start: "22:00", end: "08:00" },
      "Les notifications sont suspendues de 22:00 à 08:00",
    ],
    [
      "fills count on a key without plural forms",
      "common.agentModal.tools",
      { count: 3 },
      "3 outils",
    ],
    [
      "lets the catalogue text win over the call-site default",
      "common.composer.bold",
      { defaultValue: "Bold" },
      "Gras",
    ],
    [
      "shows the call-site default for a key absent from both languages",
      "channels.publicDesc",
      { defaultValue: "Tout le monde peut rejoindre" },
      "Tout le monde peut rejoindre",
    ],
    [
      "shows a missing key as written without a default",
      "common.search",
      undefined,
      "common.search",
    ],
    [
      "inserts values without HTML escaping",
      "common.sharedBy",
      { name: "Léa & <Bob>" },
      "Partagé par Léa & <Bob>",
    ],
    [
      "reads a status table leaf",
      "activity.projectStatus.pending_approval",
      undefined,
      "En attente",
    ],
    [
      "does not return a subtree as text",
      "common.agentStatus",
      { defaultValue: "est en train d'écrire..." },
      "est en train d'écrire...",
    ],
    ["keeps a colon in a key as part of the key", "common:unknown", undefined, "common:unknown"],
  ])("%s", (_name, key, options, expected) => {
    expect(translate(key, options)).toBe(expected);
  });

  it("accepts the default text as a plain second argument", () => {
    expect(translate("common.searching", "Recherche...")).toBe("Recherche...");
    expect(translate("activity.projects", "Projects")).toBe("Projets");
  });

  it("reads the same reject and cancel texts in both languages", () => {
    const english = catalogue.getFixedT(FALLBACK_LANGUAGE, NAMESPACE);
    expect(translate("activity.reject")).toBe(translate("activity.cancel"));
    expect([english("activity.reject"), english("activity.cancel")]).toEqual(["Cancel", "Cancel"]);
  });

  it("applies the English plural rule to the fallback language: only 1 is singular", () => {
    const english = catalogue.getFixedT(FALLBACK_LANGUAGE, NAMESPACE);
    expect(english("common.unreadPage.messageCount", { count: 0 })).toBe("0 messages");
    expect(english("common.unreadPage.messageCount", { count: 1 })).toBe("1 message");
  });

  it("falls back to the English text when French lacks a key", () => {
    catalogue.addResource(FALLBACK_LANGUAGE, NAMESPACE, "test.onlyInEnglish", "English only");
    expect(translate("test.onlyInEnglish", "default")).toBe("English only");
  });

  // Plain lookups are kept: a kept text must follow the resources and the language.
  it("gives the new text of a plain lookup once resources or the language change", async () => {
    expect(translate("test.later", "par défaut")).toBe("par défaut");
    expect(translate("test.later")).toBe("test.later");
    catalogue.addResource(ACTIVE_LANGUAGE, NAMESPACE, "test.later", "Plus tard");
    expect(translate("test.later", "par défaut")).toBe("Plus tard");
    expect(translate("test.later")).toBe("Plus tard");
    catalogue.addResource(FALLBACK_LANGUAGE, NAMESPACE, "test.later", "Later");
    await catalogue.changeLanguage(FALLBACK_LANGUAGE);
    try {
      expect(translate("test.later")).toBe("Later");
      expect(translate("common.unreadPage.messageCount", { count: 2 })).toBe("2 messages");
    } finally {
      await catalogue.changeLanguage(ACTIVE_LANGUAGE);
    }
    expect(translate("test.later")).toBe("Plus tard");
  });

  it("names the product the same in both languages", () => {
    expect(fr.nav.title).toBe("norvex");
    expect(en.nav.title).toBe("norvex");
  });
});

describe("useTranslate", () => {
  it("gives views the same lookup", () => {
    const { result } = renderHook(() => useTranslate());
    expect(result.current("common.unreadPage.messageCount", { count: 5 })).toBe("5 messages");
    expect(result.current("channels.create", "Créer")).toBe("Créer");
  });
});
