// Prints every link MuPDF finds in a PDF, one JSON object a line:
// {"page": 0-based page, "bounds": [x0, y0, x1, y1] in MuPDF's page space
// (origin at the top left of the page as shown, y down), "uri": the link's
// URI, "target": the 0-based page an internal link ("#...") resolves to}.
// Used by the link tests as an independent reader.
//
//   mutool run mutool_links.js FILE.pdf [PASSWORD]
var doc = new Document(scriptArgs[0]);
if (doc.needsPassword() && scriptArgs.length > 1) doc.authenticatePassword(scriptArgs[1]);
var count = doc.countPages();
for (var i = 0; i < count; i++) {
  var links;
  try {
    links = doc.loadPage(i).getLinks();
  } catch (e) {
    print(JSON.stringify({ page: i, error: String(e) }));
    continue;
  }
  for (var j = 0; j < links.length; j++) {
    var link = links[j];
    var out = { page: i, bounds: link.bounds, uri: link.uri };
    if (link.uri && link.uri.charAt(0) == "#") {
      try {
        out.target = doc.resolveLink(link.uri).page;
      } catch (e) {
        out.target = -1;
      }
    }
    print(JSON.stringify(out));
  }
}
