// Parses each address of a JSON array with the URL Standard's reference
// parser and prints, as one JSON array, whether it parsed, its scheme and its
// serialised host (null for none).
// Usage: node link_address_oracle.js <whatwg-url folder> <addresses.json>
"use strict";
const fs = require("fs");
const path = require("path");
const whatwg = require(path.join(process.argv[2], "node_modules", "whatwg-url"));
const addresses = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
const results = addresses.map((address) => {
  const url = whatwg.parseURL(address);
  if (url === null) return { ok: false };
  return { ok: true, scheme: url.scheme, host: url.host === null ? null : whatwg.serializeHost(url.host) };
});
process.stdout.write(JSON.stringify(results));
