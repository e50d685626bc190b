import { describe, expect, it, vi } from "vitest";
import { formatClock, formatDate, formatDuration, formatSize, formatSpeed, readClock, siteOf } from "./format";

describe("sizes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1,023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [102400, "100 KB"],
    [1048576, "1.0 MB"],
    [2 ** 50, "1,024 TB"],
    [null, "–"],
    [Number.NaN, "–"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(formatSize(bytes, "en")).toBe(text);
  });

  it("keep Latin digits in Arabic, also where the system's ICU gives plain Arabic Arabic-Indic ones", async () => {
    // The real window's ICU writes "ar" as Egyptian Arabic does.
    const SystemFormat = Intl.NumberFormat;
    const asSystem = (locales?: string | string[], options?: Intl.NumberFormatOptions) =>
      new SystemFormat(locales === "ar" ? "ar-EG" : locales, options);
    vi.spyOn(Intl, "NumberFormat").mockImplementation(asSystem as unknown as typeof Intl.NumberFormat);
    vi.resetModules();
    try {
      const fresh = await import("./format");
      expect(fresh.formatSize(1536, "ar")).toBe("1.5 KB");
      expect(fresh.formatSpeed(2 ** 50, "ar")).toBe("1,024 TB/s");
    } finally {
      vi.restoreAllMocks();
    }
    expect(formatSpeed(2048, "en")).toBe("2.0 KB/s");
  });
});

describe("durations and clock times", () => {
  it.each([
    [59, "0:59"],
    [60, "1:00"],
    [3600, "1:00:00"],
    [3725.4, "1:02:05"],
    [-5, "0:00"],
    [null, ""],
    [Number.POSITIVE_INFINITY, ""],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it("writes and reads minutes after midnight", () => {
    expect(formatClock(545)).toBe("09:05");
    expect(formatClock(null)).toBe("");
    expect(readClock("9:05")).toBe(545);
    expect(readClock("09:05")).toBe(545);
    expect(readClock("")).toBeNull();
    expect(readClock("9:5")).toBeNull();
    expect(readClock("9.05")).toBeNull();
  });
});

describe("dates and sites", () => {
  it("write nothing for an unset date and Latin digits in Arabic", () => {
    expect(formatDate(0, "en")).toBe("");
    expect(formatDate(null, "ar")).toBe("");
    expect(formatDate(Date.UTC(2024, 4, 1, 9, 30), "ar")).toMatch(/^[^٠-٩]*\d[^٠-٩]*$/);
  });

  it.each([
    ["https://www.example.com/a", "example.com"],
    ["http://files.Example.org:8080/x", "files.example.org"],
    ["not a link", ""],
    [null, ""],
  ])("the site of %s is %s", (link, site) => {
    expect(siteOf(link)).toBe(site);
  });

  // Plain links are read without the URL parser; every link must come out as the parser reads it.
  it.each([
    "https://WWW.Example.COM:443/a?b#c",
    "http://user:pass@files.example.org:8080/x",
    "https://a@b@files.example.org/",
    "https://files.example.org\\path",
    "https://files.example.org:65536/",
    "https://files.example.org:/",
    "https://files.example.org./",
    "https://www./",
    "https://a..b/",
    "https:///files.example.org/",
    "https:files.example.org/",
    " https://files.example.org/",
    "https://files.exa\tmple.org/",
    "https://0xc0.0250.01/",
    "https://192.168.0.1/",
    "https://example.0x/",
    "https://xn--mgbh0fb.example/",
    "https://xn--bad-.example/",
    "https://مثال.example/",
    "https://ｅｘａｍｐｌｅ.com/",
    "https://ex%41mple.com/",
    "https://[::1]:8080/",
    "ftp://files.example.org/",
    "magnet:?xt=urn:btih:abc",
  ])("reads the site of %s as the URL parser does", (link) => {
    let parsed = "";
    try {
      parsed = new URL(link).hostname.replace(/^www\./, "");
    } catch {
      // not a link: no site
    }
    expect(siteOf(link)).toBe(parsed);
  });
});
