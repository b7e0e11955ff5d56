import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

const outDir = process.env.NORVEX_UI_OUT ?? fileURLToPath(new URL("../dist", import.meta.url));

// One module script and one stylesheet, both with content-hashed names: the shell embeds
// exactly these files, so nothing may be split into further chunks.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Build settings handed in by CMake (the same values the shell is built with).
  define: {
    __NORVEX_VAULT_PASSPHRASE__: JSON.stringify(process.env.NORVEX_VAULT_PASSPHRASE ?? ""),
  },
  base: "/",
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
  },
});
