import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { applyLanguageToDocument } from "../texts/language";
import { useFrameStore } from "./frameStore";
import { LANGUAGE_KEY } from "./storage";
import { applyTheme } from "./theme";
import { useFrameEffects } from "./useFrameEffects";

function Effects() {
  useFrameEffects();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  useFrameStore.setState({ settings: null });
  delete document.documentElement.dataset.theme;
});

describe("language and theme from the settings", () => {
  it("stores the language, switches the texts and the direction at once", () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("ar-EG");
    const { texts } = render(<Effects />, "ar");
    texts.on("languageChanged", (language) => applyLanguageToDocument(language === "ar" ? "ar" : "en"));
    expect(localStorage.getItem(LANGUAGE_KEY)).toBeNull();

    act(() => useFrameStore.getState().setSettings(defaultSettings({ language: "en" })));
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("en");
    expect(texts.language).toBe("en");
    expect(document.documentElement.dir).toBe("ltr");
    expect(document.documentElement.lang).toBe("en");

    act(() => useFrameStore.getState().setSettings(defaultSettings({ language: "system" })));
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("system");
    expect(texts.language).toBe("ar");
    expect(document.documentElement.dir).toBe("rtl");
  });

  it("marks the root for a chosen theme and leaves it to the system otherwise", () => {
    render(<Effects />);
    expect(document.documentElement.dataset.theme).toBeUndefined();
    act(() => useFrameStore.getState().setSettings(defaultSettings({ theme: "dark" })));
    expect(document.documentElement.dataset.theme).toBe("dark");
    act(() => useFrameStore.getState().setSettings(defaultSettings({ theme: "system" })));
    expect(document.documentElement.dataset.theme).toBeUndefined();
    applyTheme("purple");
    expect(document.documentElement.dataset.theme).toBeUndefined();
  });

  it("ignores a storage that refuses writes", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    render(<Effects />);
    expect(() => act(() => useFrameStore.getState().setSettings(defaultSettings({ language: "ar" })))).not.toThrow();
  });
});
