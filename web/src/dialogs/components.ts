// The open-source components Velmora is built with, as the about dialog lists them: the tools
// shipped beside the program, the page's libraries and the program's own libraries.

export type ComponentKind = "Tool" | "UI" | "Core";

export interface Component {
  name: string;
  version: string;
  license: string;
  url: string;
  kind: ComponentKind;
}

export const COMPONENTS: readonly Component[] = [
  { name: "yt-dlp", version: "2025.x", license: "Unlicense", url: "https://github.com/yt-dlp/yt-dlp", kind: "Tool" },
  { name: "FFmpeg", version: "5.1", license: "LGPL-2.1-or-later", url: "https://ffmpeg.org", kind: "Tool" },
  { name: "Deno", version: "2.x", license: "MIT", url: "https://deno.com", kind: "Tool" },
  { name: "React", version: "19.3.1", license: "MIT", url: "https://react.dev", kind: "UI" },
  { name: "i18next", version: "26.7.2", license: "MIT", url: "https://www.i18next.com", kind: "UI" },
  { name: "react-i18next", version: "17.1.6", license: "MIT", url: "https://react.i18next.com", kind: "UI" },
  { name: "zustand", version: "5.1.0", license: "MIT", url: "https://github.com/pmndrs/zustand", kind: "UI" },
  { name: "Tailwind CSS", version: "4.3.5", license: "MIT", url: "https://tailwindcss.com", kind: "UI" },
  { name: "libcurl", version: "7.88", license: "curl", url: "https://curl.se/libcurl/", kind: "Core" },
  { name: "SQLite", version: "3.40", license: "Public Domain", url: "https://sqlite.org", kind: "Core" },
  { name: "OpenSSL", version: "3.0", license: "Apache-2.0", url: "https://www.openssl.org", kind: "Core" },
  { name: "ICU", version: "72", license: "Unicode-3.0", url: "https://icu.unicode.org", kind: "Core" },
  { name: "{fmt}", version: "9.1", license: "MIT", url: "https://fmt.dev", kind: "Core" },
  { name: "Boost", version: "1.81", license: "BSL-1.0", url: "https://www.boost.org", kind: "Core" },
  { name: "GTK", version: "3.24", license: "LGPL-2.1-or-later", url: "https://www.gtk.org", kind: "Core" },
  { name: "WebKitGTK", version: "2.4x", license: "LGPL-2.1 / BSD-2-Clause", url: "https://webkitgtk.org", kind: "Core" },
  { name: "libsodium", version: "1.0.18", license: "ISC", url: "https://libsodium.org", kind: "Core" },
  { name: "Brotli", version: "1.0.9", license: "MIT", url: "https://github.com/google/brotli", kind: "Core" },
  { name: "libsecret", version: "0.20", license: "LGPL-2.1-or-later", url: "https://gitlab.gnome.org/GNOME/libsecret", kind: "Core" },
  { name: "libnotify", version: "0.8", license: "LGPL-2.1-or-later", url: "https://gitlab.gnome.org/GNOME/libnotify", kind: "Core" },
  { name: "libdbusmenu", version: "16.04", license: "LGPL-3.0", url: "https://launchpad.net/libdbusmenu", kind: "Core" },
  { name: "libarchive (bsdtar)", version: "3.6", license: "BSD-2-Clause", url: "https://libarchive.org", kind: "Core" },
];

// The rule of the search field: the text, trimmed and lower-cased, found in "name licence".
export function componentShown(component: Component, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  return wanted === "" || `${component.name} ${component.license}`.toLowerCase().includes(wanted);
}
