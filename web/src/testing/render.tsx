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

export function typeInto(input: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  act(() => {
    const prototype = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export function choose(select: HTMLSelectElement, value: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(select, value);
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

// The user leaves the field (React hears blur as focusout).
export function leave(field: HTMLElement): void {
  act(() => {
    field.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
  });
}

// The form control a user finds by its name: the one whose aria-label is `name`, else the one
// its <label> names.
export function control<T extends HTMLElement = HTMLInputElement>(root: ParentNode, name: string): T {
  const labelled = root.querySelector<T>(`[aria-label="${CSS.escape(name)}"]`);
  if (labelled) return labelled;
  const label = [...root.querySelectorAll("label")].find((candidate) => candidate.textContent?.trim() === name);
  const target = label?.htmlFor ? root.querySelector<T>(`#${CSS.escape(label.htmlFor)}`) : label?.querySelector<T>("input, select, textarea");
  if (!target) throw new Error(`No field is named ${name}`);
  return target;
}
