import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { BotCard } from "./BotCard";

afterEach(cleanup);

describe("BotCard", () => {
  it("shows the bot's name, the time and its content", () => {
    const createdAt = "2024-05-01T08:30:00.000Z";
    const { container } = render(<BotCard createdAt={createdAt}>body</BotCard>);
    const expectedTime = new Date(createdAt).toLocaleTimeString(undefined, {
      hour: "2-digit",
      minute: "2-digit",
    });
    expect(container.textContent).toBe(`norvexBot${expectedTime}body`);
    expect(container.textContent).not.toContain("Visible");
  });

  it("says the message is visible only to the user when it names one", () => {
    const { container } = render(<BotCard createdAt="2024-05-01T08:30:00.000Z" visibleTo="u1" />);
    expect(container.textContent).toContain("Visible par vous seulement");
  });

  it("leaves out an unreadable time", () => {
    const { container } = render(<BotCard createdAt="not a time" />);
    expect(container.querySelector("time")).toBeNull();
  });
});
