import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { BotCard } from "./BotCard";

afterEach(cleanup);

describe("BotCard", () => {
  it("shows the bot's name, the time and its content", () => {
    // Local 17:05: the interface language's 24-hour clock, whatever the system locale says.
    const createdAt = new Date(2024, 4, 1, 17, 5).toISOString();
    const { container } = render(<BotCard createdAt={createdAt}>body</BotCard>);
    expect(container.textContent).toBe("norvexBot17:05body");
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
