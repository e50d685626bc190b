import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render } from "../testing/render";
import { WhenDoneBanner } from "./WhenDoneBanner";

afterEach(() => vi.useRealTimers());

describe("the when-done banner", () => {
  it("counts down from the event's seconds, stops at 0, and a new event replaces it", () => {
    vi.useFakeTimers();
    const { element } = render(<WhenDoneBanner />);
    expect(element.textContent).toBe("");
    act(() => fakeBridge.emit("when-done", { queue: 'Night "big" <queue>', action: "shutDown", seconds: 60 }));
    expect(element.textContent).toContain('"Night "big" <queue>" is done. The PC shuts down in 60 s.');
    expect(document.activeElement?.textContent).toBe("Cancel");
    act(() => vi.advanceTimersByTime(1000));
    expect(element.textContent).toContain("in 59 s.");
    act(() => vi.advanceTimersByTime(120_000));
    expect(element.textContent).toContain("in 0 s.");

    act(() => fakeBridge.emit("when-done", { queue: "Main queue", action: "nothing", seconds: 5 }));
    expect(element.querySelector("p")!.textContent).toBe('"Main queue" is done.');
  });

  it("hides at once on Cancel, whatever the program answers", () => {
    const { element } = render(<WhenDoneBanner />);
    act(() => fakeBridge.emit("when-done", { queue: "Q", action: "sleep", seconds: 60 }));
    click(byText(element, "Cancel", "button"));
    expect(fakeBridge.callsOf("cancel_when_done")).toEqual([{}]);
    expect(element.textContent).toBe("");
  });
});
