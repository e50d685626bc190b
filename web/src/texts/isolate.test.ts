import { describe, expect, it } from "vitest";
import { ar } from "./ar";
import { isolateLeftToRight } from "./isolate";

const marked = (text: string) => text.replaceAll("\u2066", "[").replaceAll("\u2069", "]");

describe("left-to-right runs in an Arabic text", () => {
  it.each([
    [ar.settings.templateHint, "[{title} {quality} {site} {uploader} {date} {id}] — مثلًا [{date} - {uploader} - {title}]. تحتفظ"],
    [ar.settings.connectionsHint, "كل اتصال [(1–16)]."],
    [ar.grab.depth1, "\u200f[+] الصفحات"],
    ["192 kbps", "[192 kbps]"],
    ["تنزيل الملفات (3)", "تنزيل الملفات [(3)]"],
  ])("%s is isolated", (text, part) => {
    expect(marked(isolateLeftToRight(text, "ar"))).toContain(part);
  });

  it("leaves Arabic words, Arabic punctuation and English pages alone", () => {
    expect(isolateLeftToRight("نسخ، لصق؛ إلغاء", "ar")).toBe("نسخ، لصق؛ إلغاء");
    expect(isolateLeftToRight("(1–16)", "en")).toBe("(1–16)");
  });
});
