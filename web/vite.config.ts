import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// The page is embedded into the program and served from its own origin, so the
// build is one script bundle and one style sheet under /assets/ with no inline
// script (the program's content-security policy admits none).
export default defineConfig({
  base: "/",
  plugins: [tailwindcss()],
  build: {
    outDir: "dist",
    assetsDir: "assets",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: "es2022",
  },
  // The page's tests read the records that the program's own tests write (tests/golden).
  server: { fs: { allow: [".", "../tests/golden"] } },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/testing/setup.ts"],
  },
});
