// Prints what pdf.js reads of every annotation of a PDF, as one JSON document
// on standard output: {"pages": [[annotation, ...], ...]}, pages in order.
// Used by the annotation tests as an independent reader of the files we write.
//
//   node scripts/pdfjs_annotations.mjs FILE.pdf
//
// pdf.js is looked up in QUILLET_PDFJS_DIR (default ~/.cache/quillet/pdfjs-dist,
// where scripts/setup-deps.sh installs it).
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const file = process.argv[2];
if (!file) {
  process.stderr.write("usage: node pdfjs_annotations.mjs FILE.pdf\n");
  process.exit(2);
}
// pdf.js writes its warnings with console.log: standard output carries only
// the JSON.
console.log = (...args) => process.stderr.write(args.join(" ") + "\n");
const cache = process.env.XDG_CACHE_HOME || join(homedir(), ".cache");
const dir = process.env.QUILLET_PDFJS_DIR || join(cache, "quillet", "pdfjs-dist");
const pdfjs = await import(pathToFileURL(join(dir, "node_modules/pdfjs-dist/legacy/build/pdf.mjs")).href);

// Only what the tests compare; typed arrays become plain arrays.
function plain(a) {
  const out = {
    subtype: a.subtype,
    annotationType: a.annotationType,
    id: a.id,
    rect: Array.from(a.rect ?? []),
    hasAppearance: !!a.hasAppearance,
    contents: a.contentsObj?.str ?? "",
    title: a.titleObj?.str ?? "",
  };
  if (a.popupRef !== undefined) out.popupRef = a.popupRef;
  if (a.inReplyTo !== undefined) out.inReplyTo = a.inReplyTo;
  if (a.replyType !== undefined) out.replyType = a.replyType;
  if (a.name !== undefined) out.name = a.name;
  if (a.richText) out.richText = a.richText.str ?? null;
  if (a.noHTML !== undefined) out.noHTML = a.noHTML;
  if (a.hidden !== undefined) out.hidden = a.hidden;
  return out;
}

const data = new Uint8Array(readFileSync(file));
const doc = await pdfjs.getDocument({ data, verbosity: 0, isEvalSupported: false, disableFontFace: true }).promise;
const pages = [];
for (let i = 1; i <= doc.numPages; i++) {
  const page = await doc.getPage(i);
  pages.push((await page.getAnnotations({ intent: "display" })).map(plain));
}
process.stdout.write(JSON.stringify({ pages }) + "\n");
await doc.destroy();
