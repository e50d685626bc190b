// Draws a view into a fresh element of the test document with the English texts, and takes
// it down again after the test.

import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { afterEach } from "vitest";
import { createTexts } from "../texts/i18n";
import type { TextLanguage } from "../texts/language";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const mounted: { root: Root; element: HTMLElement }[] = [];

afterEach(() => {
  for (const { root, element } of mounted.splice(0)) {
    act(() => root.unmount());
    element.remove();
  }
});

export function render(view: ReactNode, language: TextLanguage = "en") {
  const element = document.createElement("div");
  document.body.append(element);
  const root = createRoot(element);
  const texts = createTexts(language);
  act(() => root.render(<I18nextProvider i18n={texts}>{view}</I18nextProvider>));
  mounted.push({ root, element });
  return { element, texts };
}

// Lets pending promises and the updates they cause settle.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

export function byText(root: ParentNode, text: string | RegExp, selector = "*"): HTMLElement {
  const found = [...root.querySelectorAll<HTMLElement>(selector)].filter((element) =>
    typeof text === "string" ? element.textContent?.trim() === text : text.test(element.textContent ?? ""),
  );
  const innermost = found.filter((element) => !found.some((other) => other !== element && element.contains(other)));
  if (innermost.length === 0) throw new Error(`Nothing shows ${String(text)}`);
  return innermost[0]!;
}

export function click(element: Element): void {
  act(() => {
    element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
}

export function typeInto(input: HTMLInputElement, value: string): void {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
