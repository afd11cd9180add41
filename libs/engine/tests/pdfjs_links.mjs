// Prints what pdf.js reads of every link annotation of a PDF, one JSON
// document on standard output: {"links": [{page, rect, url, unsafeUrl,
// destPage}, ...]}, pages in order. destPage is the 0-based page an explicit
// destination names, null otherwise. Used by the link tests as an independent
// reader of the files we write.
//
//   node pdfjs_links.mjs FILE.pdf
//
// pdf.js is looked up in QUILLET_PDFJS_DIR (default ~/.cache/quillet/pdfjs-dist).
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const file = process.argv[2];
if (!file) {
  process.stderr.write("usage: node pdfjs_links.mjs FILE.pdf\n");
  process.exit(2);
}
console.log = (...args) => process.stderr.write(args.join(" ") + "\n");
const cache = process.env.XDG_CACHE_HOME || join(homedir(), ".cache");
const dir = process.env.QUILLET_PDFJS_DIR || join(cache, "quillet", "pdfjs-dist");
const pdfjs = await import(pathToFileURL(join(dir, "node_modules/pdfjs-dist/legacy/build/pdf.mjs")).href);

const data = new Uint8Array(readFileSync(file));
const doc = await pdfjs.getDocument({ data, verbosity: 0, isEvalSupported: false, disableFontFace: true }).promise;
const links = [];
for (let i = 1; i <= doc.numPages; i++) {
  const page = await doc.getPage(i);
  for (const a of await page.getAnnotations({ intent: "display" })) {
    if (a.subtype !== "Link") continue;
    let destPage = null;
    if (Array.isArray(a.dest) && a.dest.length > 0) {
      const first = a.dest[0];
      if (first && typeof first === "object" && "num" in first) destPage = await doc.getPageIndex(first);
      else if (Number.isInteger(first)) destPage = first;
    }
    links.push({
      page: i - 1,
      rect: Array.from(a.rect ?? []),
      url: a.url ?? null,
      unsafeUrl: a.unsafeUrl ?? null,
      destPage,
    });
  }
}
process.stdout.write(JSON.stringify({ links }) + "\n");
await doc.destroy();
