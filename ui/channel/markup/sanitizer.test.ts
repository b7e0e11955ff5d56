import { describe, expect, it } from "vitest";
import { allowedAddress, allowedAttributeValue, elementRule } from "./sanitizer";

describe("the message allow-list", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["  http://example.com/  ", "http://example.com/"],
    ["mailto:a@example.com", "mailto:a@example.com"],
    ["/documents/files/9f0e", "/documents/files/9f0e"],
    ["3F2A-77", "3F2A-77"],
    ["#section", "#section"],
    ["page.html", "page.html"],
    ["", ""],
    ["javascript:alert(1)", undefined],
    ["JavaScript:alert(1)", undefined],
    ["java\tscript:alert(1)", undefined],
    ["\u0001javascript:alert(1)", undefined],
    [" vbscript:msgbox(1)", undefined],
    ["data:text/html,<b>x</b>", undefined],
    ["https://example.com/a/>b", undefined],
  ])("keeps the link address %j as %j", (address, kept) => {
    expect(allowedAddress(address)).toBe(kept);
  });

  it.each([
    ["p", "keep"],
    ["table", "keep"],
    ["mention-actor", "keep"],
    ["script", "drop"],
    ["style", "drop"],
    ["svg", "drop"],
    ["math", "drop"],
    ["iframe", "drop"],
    ["template", "drop"],
    ["img", "unwrap"],
    ["form", "unwrap"],
    ["textarea", "unwrap"],
    ["custom-element", "unwrap"],
  ])("treats <%s> as %s", (tag, rule) => {
    expect(elementRule(tag)).toBe(rule);
  });

  it.each([
    ["class", " language-ts ", "language-ts"],
    ["aria-label", "Fermer", "Fermer"],
    ["data-name", "x", "x"],
    ["class", "a/>b", undefined],
    ["aria-label", "</script>", undefined],
    ["onclick", "alert(1)", undefined],
    ["style", "position:fixed", undefined],
    ["src", "https://example.com/x.png", undefined],
    ["aria-x y", "1", undefined],
  ])("keeps the attribute %s=%j as %j", (name, value, kept) => {
    expect(allowedAttributeValue(name, value)).toBe(kept);
  });
});
