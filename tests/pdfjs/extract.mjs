// Reads a PDF with pdf.js and prints, one a line, every warning pdf.js gave
// while it parsed the file, drew its pages' operators and took their text,
// then every page's text items:
//   W <warning>
//   P <page number>
//   I <an item's text>      (one Tj or TJ string, as pdf.js joins it)
//   E                       (the item before ends its line)
// pdf.js's notes about this environment (no canvas package to draw with)
// come while it loads, before the capture starts, and go to stderr.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const toStderr = (...args) => process.stderr.write(args.join(" ") + "\n");
for (const name of ["log", "warn", "error", "info"]) console[name] = toStderr;
const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");

const warnings = [];
for (const name of ["log", "warn", "error", "info"]) console[name] = (...args) => warnings.push(args.join(" "));

const here = dirname(fileURLToPath(import.meta.url));
const out = [];
const one_line = (text) => text.replace(/[\r\n]/g, " ");
try {
  const doc = await pdfjs.getDocument({
    data: new Uint8Array(readFileSync(process.argv[2])),
    verbosity: pdfjs.VerbosityLevel.WARNINGS,
    isEvalSupported: false,
    standardFontDataUrl: join(here, "node_modules/pdfjs-dist/standard_fonts/"),
  }).promise;
  for (let n = 1; n <= doc.numPages; ++n) {
    const page = await doc.getPage(n);
    // The operators too: a font or picture pdf.js cannot load warns here.
    await page.getOperatorList();
    const content = await page.getTextContent();
    out.push(`P ${n}`);
    for (const item of content.items) {
      if (typeof item.str !== "string") continue;
      out.push(`I ${one_line(item.str)}`);
      if (item.hasEOL) out.push("E");
    }
  }
  await doc.destroy();
} catch (error) {
  warnings.push(`error: ${error}`);
}
process.stdout.write(warnings.map((w) => `W ${one_line(w)}\n`).join("") + out.map((l) => l + "\n").join(""));
