// Inspects the PDFs of the shared corpus and compares each report with peer
// tools: pages and document information with pdfinfo, bookmarks with
// mutool's outline, fonts with pdffonts, attachments with pdfdetach (their
// bytes too) and comments and links with the /Annots arrays mutool shows.
// Agreement figures and every disagreement, with its kind, are printed.
// QUILLET_CORPUS names the folder (default ../shared/corpus from the repo
// root). Outside QUILLET_CORPUS_FULL=1 every fourth file is checked and page
// sizes are compared on the first 50 pages; what is checked is checked in full.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "inspect/inspect.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::inspect {
namespace {

namespace fs = std::filesystem;
namespace ts = testsupport;

constexpr uint64_t kPageCap = 50;   // pages whose sizes are compared outside a full run
constexpr size_t kSampleEvery = 4;  // outside a full run, every fourth file is checked
constexpr size_t kShownDifferences = 40;
constexpr int kToolSeconds = 60;  // a peer tool taking longer is stopped and not compared

using Run = ts::RunResult;

Run run(const std::vector<std::string>& args) {
  ts::RunOptions options;
  options.timeout_seconds = kToolSeconds;
  options.error_output = ts::ErrorOutput::Capture;
  return ts::run(args, options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Texts are compared without white space and NULs at either end: the report
// drops them (a UTF-16 text often ends in U+0000), the peer tools print them.
std::string trim_text(std::string_view s) {
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == 0 || std::isspace(static_cast<unsigned char>(c)); };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// ---- what the peer tools say ----

struct PdfInfo {
  bool ok = false;
  uint64_t pages = 0;
  std::map<std::string, std::string> info;              // Title, Author, ...
  std::map<uint64_t, std::pair<double, double>> sizes;  // 1-based page -> w, h
  std::map<uint64_t, int> rotations;
};

PdfInfo parse_pdfinfo(const Run& r) {
  PdfInfo p;
  if (r.exit_code != 0) return p;
  p.ok = true;
  for (const std::string& line : lines_of(r.out)) {
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) {
      const std::string prefix = std::string(key) + ":";
      if (line.starts_with(prefix)) p.info[key] = trim(line.substr(prefix.size()));
    }
    if (line.starts_with("Pages:")) p.pages = std::stoull(trim(line.substr(6)));
    if (line.starts_with("Page ")) {
      std::istringstream in(line.substr(5));
      uint64_t page = 0;
      std::string what;
      in >> page >> what;
      if (what == "size:") {
        double w = 0, h = 0;
        std::string x;
        in >> w >> x >> h;
        p.sizes[page] = {w, h};
      } else if (what == "rot:") {
        int rot = 0;
        in >> rot;
        p.rotations[page] = rot;
      }
    }
  }
  return p;
}

struct OutlineLine {
  size_t level = 0;
  std::string title;
  std::optional<uint64_t> page;  // 1-based
};

// mutool writes titles quoted, with C-style escapes.
std::string unescape(std::string_view q) {
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] != '\\' || i + 1 == q.size()) {
      out += q[i];
      continue;
    }
    const char c = q[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'x':
        if (i + 2 < q.size()) {
          out += static_cast<char>(std::strtol(std::string(q.substr(i + 1, 2)).c_str(), nullptr, 16));
          i += 2;
        }
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Lines of `mutool show FILE outline`: a mark (|, + or -), one tab per
// level and one more, the quoted title, a tab and the link.
std::vector<OutlineLine> parse_outline(const Run& r) {
  std::vector<OutlineLine> out;
  for (const std::string& line : lines_of(r.out)) {
    if (line.empty() || (line[0] != '|' && line[0] != '+' && line[0] != '-')) continue;
    size_t tabs = 0;
    while (1 + tabs < line.size() && line[1 + tabs] == '\t') ++tabs;
    const size_t q1 = 1 + tabs;
    const size_t q2 = line.rfind("\"\t");
    if (tabs == 0 || q1 >= line.size() || line[q1] != '"' || q2 == std::string::npos || q2 <= q1) continue;
    OutlineLine item;
    item.level = tabs - 1;
    item.title = unescape(std::string_view(line).substr(q1 + 1, q2 - q1 - 1));
    const size_t page = line.find("#page=", q2);
    if (page != std::string::npos) item.page = std::strtoull(line.c_str() + page + 6, nullptr, 10);
    out.push_back(std::move(item));
  }
  return out;
}

struct PeerFont {
  std::string name;
  std::string type;
  bool embedded = false;
};

std::vector<PeerFont> parse_pdffonts(const Run& r) {
  static const std::vector<std::string> kTypes = {
      "CID TrueType (OT)", "CID Type 0C (OT)", "CID TrueType", "CID Type 0C", "CID Type 0", "Type 1C (OT)",
      "TrueType (OT)",     "Type 1C",          "Type 1",       "Type 3",      "TrueType",   "unknown"};
  std::vector<PeerFont> out;
  const auto lines = lines_of(r.out);
  for (size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string> words;
    std::istringstream in(lines[i]);
    for (std::string w; in >> w;) words.push_back(w);
    const size_t id_words = !words.empty() && words.back() == "[none]" ? 1 : 2;
    if (words.size() < 5 + id_words) continue;
    PeerFont f;
    f.embedded = words[words.size() - id_words - 3] == "yes";
    // Name and type stand before the encoding column.
    const std::string& encoding = words[words.size() - id_words - 4];
    std::string head = trim(lines[i].substr(0, lines[i].rfind(" " + encoding + " ")));
    for (const std::string& t : kTypes) {
      if (head.ends_with(" " + t)) {
        f.type = t;
        head = trim(head.substr(0, head.size() - t.size()));
        break;
      }
    }
    f.name = head == "[none]" ? "(unnamed)" : cos::lossy_utf8(head);
    if (f.name.size() >= 8 && f.name[6] == '+' &&
        std::all_of(f.name.begin(), f.name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
      f.name.erase(0, 7);
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> parse_pdfdetach(const Run& r) {
  std::vector<std::string> names;
  for (const std::string& line : lines_of(r.out)) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) continue;
    if (!std::all_of(line.begin(), line.begin() + static_cast<long>(colon), ::isdigit)) continue;
    names.push_back(line.substr(colon + 2));
  }
  return names;
}

// pdffonts' type column by the font Subtype it stands for.
std::string peer_font_subtype(std::string_view type) {
  if (type.starts_with("CID")) return "Type0";
  if (type.starts_with("Type 1")) return "Type1";
  if (type.starts_with("TrueType")) return "TrueType";
  if (type == "Type 3") return "Type3";
  return std::string(type);
}

struct PeerAnnot {
  std::optional<std::string> id;  // "N G" when reached through a reference
  std::string subtype;
};

// The annotations `mutool show FILE 'pages/*/Annots/*'` prints, page by page:
// indirect ones headed "N G obj", direct ones as a bare dictionary; the
// top-level keys stand two spaces in.
std::vector<PeerAnnot> parse_annots(const std::string& out) {
  std::vector<PeerAnnot> annots;
  std::optional<std::string> pending_id;
  bool in_dict = false, in_stream = false;
  for (const std::string& line : lines_of(out)) {
    if (in_stream) {
      in_stream = line != "endstream";
      continue;
    }
    if (line == "stream") {
      in_stream = true;
      continue;
    }
    if (line.ends_with(" obj") && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      pending_id = line.substr(0, line.size() - 4);
      continue;
    }
    if (line == "<<") {
      annots.push_back({pending_id, {}});
      pending_id.reset();
      in_dict = true;
      continue;
    }
    if (line == ">>") {
      in_dict = false;
      continue;
    }
    if (in_dict && line.starts_with("  /Subtype /")) annots.back().subtype = cos::lossy_utf8(trim(line.substr(12)));
    if (!in_dict && line != "endobj") pending_id.reset();  // a value that is not a dictionary
  }
  return annots;
}

// ---- per-file comparison ----

bool is_listed_nowhere(std::string_view subtype) {
  for (std::string_view s :
       {"3D", "Popup", "Movie", "Widget", "Screen", "TrapNet", "RichMedia", "Watermark", "PrinterMark"}) {
    if (s == subtype) return true;
  }
  return false;
}

void flatten(const std::vector<OutlineNode>& nodes, size_t level, std::vector<OutlineLine>& out) {
  for (const OutlineNode& n : nodes) {
    OutlineLine line{level, n.title, std::nullopt};
    if (n.destination) line.page = n.destination->page + 1;
    out.push_back(line);
    flatten(n.children, level + 1, out);
  }
}

// One check's outcome for one file: agreement, or the detail and the kind
// of the disagreement (empty when no known kind explains it).
struct Outcome {
  bool agree = true;
  std::string detail;
  std::string kind;
};

struct FileResult {
  std::string name;
  bool checked = false;
  bool reported = false;
  std::string error;
  std::map<std::string, Outcome> checks;
  size_t attachments_compared = 0, attachments_identical = 0, attachments_as_qpdf = 0;
  std::vector<std::string> attachment_differences;
  std::vector<std::string> tool_failures;
  double seconds = 0;        // inspecting
  double total_seconds = 0;  // checking, peer tools included
};

std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }

// Kinds of disagreement that the comparison can tell apart.
constexpr const char* kSharedAnnots = "an annotation listed by several pages counts once in the report";
constexpr const char* kNoLanguagePack =
    "pdffonts leaves out CJK fonts without poppler's language pack for their collection";
constexpr const char* kNotPageFont =
    "pdffonts also lists fonts of form XObjects, annotation appearances and Type 3 glyphs; the report lists the "
    "fonts of page resources";
constexpr const char* kBaseFontReference = "BaseFont is a reference, which the report does not follow (\"(unnamed)\")";
constexpr const char* kProgramType =
    "pdffonts gives the type of the embedded program where it contradicts the font's Subtype";
constexpr const char* kUnknownType = "pdffonts calls a Type0 font without a usable descendant \"unknown\"";
constexpr const char* kPopplerInventsPage = "poppler makes up a page for a page tree it cannot read";
constexpr const char* kMutoolNoPages = "mutool reads no page of it either";
constexpr const char* kMutoolPassword = "mutool cannot open it without a password either";
constexpr const char* kMutoolReads = "poppler cannot read it; mutool reads the same number of pages";
constexpr const char* kMutoolCount = "mutool reads the same number of pages (pdfinfo counts what the tree claims)";
constexpr const char* kMutoolTimedOut = "mutool, asked to decide, ran out of time (listed under peer tools)";
constexpr const char* kNoMediaBox =
    "no usable page box: the report keeps the empty box (its displayed size falls back to A4), poppler takes Letter";
constexpr const char* kPopplerZeroPage = "poppler gives 0 x 0 for a page it cannot read";
constexpr const char* kNoDestination =
    "a bookmark the report gives no destination, where mutool shows a page (a Named action such as FirstPage is no "
    "destination)";
constexpr const char* kDamaged = "a damaged file that each tool repairs its own way (qpdf --check fails on it)";
constexpr const char* kUnresolvedLinks =
    "links without an action, or whose destination does not resolve, are not listed";

struct Tools {
  std::vector<std::string> poppler_pw, mutool_pw;
  std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& pw,
                                std::vector<std::string> tail) const {
    head.insert(head.end(), pw.begin(), pw.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
};

// Attachment bytes: pdfdetach's (-saveall, -save N where a name repeats or
// does not make a file name), and qpdf's where they differ, since pdfdetach
// cannot decrypt embedded files encrypted apart from the other streams.
void compare_attachment_bytes(const fs::path& path, const std::string& name, const std::string& bytes,
                              const std::optional<std::string>& password, const Tools& tools,
                              const std::vector<std::string>& theirs, const std::vector<const AttachmentInfo*>& mine,
                              FileResult& r) {
  const ts::TempDir temp("quillet-detach");
  const fs::path& dir = temp.path();
  const Run saved_all = run(
      tools.with({"pdfdetach"}, tools.poppler_pw, {"-saveall", "-o", dir.string(), path.string()}));
  if (saved_all.exit_code != 0) r.tool_failures.push_back("pdfdetach -saveall");
  std::map<std::string, size_t> seen_mine;
  for (const AttachmentInfo* a : mine) {
    // The n-th attachment of a name is matched with pdfdetach's n-th of it.
    size_t nth = seen_mine[a->name]++, index = theirs.size();
    for (size_t i = 0, count = 0; i < theirs.size(); ++i) {
      if (trim_text(theirs[i]) == trim_text(a->name) && count++ == nth) {
        index = i;
        break;
      }
    }
    if (index == theirs.size()) continue;
    std::optional<std::string> expected;
    const bool plain_name = std::count(theirs.begin(), theirs.end(), theirs[index]) == 1 && !theirs[index].empty() &&
                            theirs[index].find('/') == std::string::npos && theirs[index] != "." &&
                            theirs[index] != "..";
    if (plain_name) expected = ts::read_file(dir / theirs[index]);
    if (!expected) {
      const fs::path one = dir / fmt::format("#{}", index + 1);
      const Run saved = run(tools.with({"pdfdetach"}, tools.poppler_pw,
                                       {"-save", std::to_string(index + 1), "-o", one.string(), path.string()}));
      if (saved.exit_code == 0) expected = ts::read_file(one);
    }
    if (!expected) continue;
    auto got = attachment_bytes(bytes, password, a->source);
    ++r.attachments_compared;
    std::optional<std::string> qpdf_bytes;
    if (got && *got != *expected) {
      std::vector<std::string> args{"qpdf"};
      if (password) args.push_back("--password=" + *password);
      if (const auto* named = std::get_if<AttachmentSource::Named>(&a->source.value)) {
        args.push_back("--show-attachment=" + named->key);
      } else {
        // The stream's object number, as mutool shows the annotation's file
        // (its paths count array elements from 1).
        const auto& at = std::get<AttachmentSource::Annotation>(a->source.value);
        for (const char* key : {"UF", "F"}) {
          const std::string where = fmt::format("pages/{}/Annots/{}/FS/EF/{}", at.page + 1, at.index + 1, key);
          const Run shown = run(tools.with({"mutool", "show"}, tools.mutool_pw, {path.string(), where}));
          if (shown.exit_code == 0 && shown.out.find(" obj") != std::string::npos) {
            args.push_back("--show-object=" + std::to_string(std::strtoul(shown.out.c_str(), nullptr, 10)));
            args.push_back("--filtered-stream-data");
            break;
          }
        }
      }
      args.push_back(path.string());
      if (Run q = run(args); args.size() > 2 && (q.exit_code == 0 || q.exit_code == 3)) qpdf_bytes = q.out;
    }
    if (got && *got == *expected) {
      ++r.attachments_identical;
    } else if (got && qpdf_bytes == *got) {
      ++r.attachments_identical;
      ++r.attachments_as_qpdf;
    } else {
      r.attachment_differences.push_back(
          fmt::format("{} #{} \"{}\": {}", name, index + 1, a->name,
                      got ? fmt::format("{} bytes, pdfdetach {}", got->size(), expected->size()) : got.error()));
    }
  }
}

// The pages mutool can read, whether it asked for a password, and whether
// it ran out of time (then it decides nothing, and that is listed among the
// peer-tool failures).
struct MutoolPages {
  uint64_t pages = 0;
  bool password_asked = false;
  bool timed_out = false;
};
MutoolPages mutool_pages(const fs::path& path, const Tools& tools, std::vector<std::string>& tool_failures) {
  const Run r = run(tools.with({"mutool", "pages"}, tools.mutool_pw, {path.string()}));
  if (r.timed_out) tool_failures.push_back("mutool pages timed out");
  uint64_t pages = 0, failed = 0;
  for (const std::string& line : lines_of(r.out)) {
    if (line.starts_with("<page ")) ++pages;
    if (line.starts_with("Failed to gather")) ++failed;
  }
  return {pages - std::min(pages, failed), r.err.find("cannot authenticate password") != std::string::npos,
          r.timed_out};
}

void compare_file(const ts::CorpusFile& file, bool full, FileResult& r) {
  const fs::path& path = file.path;
  const std::string& name = file.name;
  const auto bytes = ts::read_file(path);
  if (!bytes) return;
  r.checked = true;
  std::optional<std::string> password;
  password = file.listed_password();
  Tools tools;
  if (!file.user.empty()) tools.poppler_pw = {"-upw", file.user};
  if (file.user.empty() && !file.owner.empty()) tools.poppler_pw = {"-opw", file.owner};
  if (password) tools.mutool_pw = {"-p", *password};

  const auto start = std::chrono::steady_clock::now();
  auto report = inspect_document(std::make_shared<const std::string>(*bytes), password);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!report) {
    r.error = report.error().message();
    EXPECT_FALSE(r.error.empty()) << name;
  }
  r.reported = report.has_value();
  const uint64_t pages = report ? report->pages.size() : 0;
  const uint64_t last = full ? std::max<uint64_t>(pages, 1) : std::clamp<uint64_t>(pages, 1, kPageCap);

  const Run info_run = run(
      tools.with({"pdfinfo"}, tools.poppler_pw, {"-f", "1", "-l", std::to_string(last), "-box", path.string()}));
  if (info_run.timed_out) r.tool_failures.push_back("pdfinfo timed out");
  const PdfInfo info = parse_pdfinfo(info_run);
  // Whether the file opens at all.
  Outcome opens{info.ok == r.reported, r.reported ? "poppler cannot read it" : "not read: " + r.error, ""};
  if (!r.reported && info.ok && info.sizes.size() == 1 && info.sizes.begin()->second.first == 0 &&
      info.sizes.begin()->second.second == 0) {
    opens.kind = kPopplerInventsPage;
  } else if (!opens.agree) {
    const auto [their_pages, password_asked, timed_out] = mutool_pages(path, tools, r.tool_failures);
    if (timed_out) {
      opens.kind = kMutoolTimedOut;
    } else if (!r.reported && report.error().kind() == LoadError::Kind::PasswordRequired && password_asked) {
      opens.kind = kMutoolPassword;
    } else if (!r.reported && their_pages == 0) {
      opens.kind = kMutoolNoPages;
    } else if (r.reported && their_pages == pages) {
      opens.kind = kMutoolReads;
    }
  }
  r.checks["opens"] = opens;
  if (!report || !info.ok) return;
  const InspectionReport& rep = *report;

  Outcome count{info.pages == pages, fmt::format("{} pages, pdfinfo {}", pages, info.pages), ""};
  if (!count.agree) {
    const MutoolPages theirs = mutool_pages(path, tools, r.tool_failures);
    if (theirs.timed_out) {
      count.kind = kMutoolTimedOut;
    } else if (theirs.pages == pages) {
      count.kind = kMutoolCount;
    }
  }
  r.checks["page count"] = count;
  Outcome sizes;
  for (const auto& [page, wh] : info.sizes) {
    if (page == 0 || page > pages) continue;
    const PageGeometry& g = rep.pages[page - 1];
    const double w = g.box[2] - g.box[0], h = g.box[3] - g.box[1];
    const int rot = info.rotations.contains(page) ? info.rotations.at(page) : -1;
    const bool same = std::fabs(w - wh.first) <= 0.011 * std::max(1.0, wh.first) &&
                      std::fabs(h - wh.second) <= 0.011 * std::max(1.0, wh.second) && rot == g.rotation;
    if (!same && sizes.agree) {
      sizes = {
          false,
          fmt::format("page {}: {}x{} rot {}, pdfinfo {}x{} rot {}", page, w, h, g.rotation, wh.first, wh.second, rot),
          ""};
      if (w == 0 && h == 0 && wh.first == 612 && wh.second == 792) sizes.kind = kNoMediaBox;
      if (w > 0 && h > 0 && wh.first == 0 && wh.second == 0) sizes.kind = kPopplerZeroPage;
    }
  }
  r.checks["page sizes"] = sizes;

  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"Title", &rep.title},       {"Author", &rep.author},   {"Subject", &rep.subject},
      {"Keywords", &rep.keywords}, {"Creator", &rep.creator}, {"Producer", &rep.producer}};
  Outcome doc_info;
  for (const auto& [key, ours] : fields) {
    std::optional<std::string> theirs, mine;
    if (auto it = info.info.find(key); it != info.info.end() && !trim_text(it->second).empty()) {
      theirs = trim_text(it->second);
    }
    if (*ours) mine = trim_text(**ours);
    if (mine != theirs && doc_info.agree) {
      doc_info = {false, fmt::format("{}: {} vs pdfinfo {}", key, show(mine), show(theirs)), ""};
    }
  }
  r.checks["document information"] = doc_info;

  // Bookmarks, and the annotations of every page, from one run of mutool.
  const Run mutool_run = run(
      tools.with({"mutool", "show"}, tools.mutool_pw, {path.string(), "outline", "pages/*/Annots/*"}));
  if (mutool_run.timed_out) r.tool_failures.push_back("mutool show timed out");
  size_t shared_attachment_annots = 0;
  if (mutool_run.exit_code == 0) {
    const auto theirs = parse_outline(mutool_run);
    std::vector<OutlineLine> mine;
    flatten(rep.outlines, 0, mine);
    Outcome outline{theirs.size() == mine.size(), fmt::format("{} items, mutool {}", mine.size(), theirs.size()), ""};
    for (size_t i = 0; outline.agree && i < mine.size(); ++i) {
      const bool title = trim_text(mine[i].title) == trim_text(theirs[i].title);
      const bool page = !theirs[i].page || mine[i].page == theirs[i].page;
      if (!(title && page && mine[i].level == theirs[i].level)) {
        outline = {false,
                   fmt::format("item {}: \"{}\" page {} level {} vs mutool \"{}\" page {} level {}", i, mine[i].title,
                               mine[i].page.value_or(0), mine[i].level, theirs[i].title, theirs[i].page.value_or(0),
                               theirs[i].level),
                   ""};
        if (title && mine[i].level == theirs[i].level && !mine[i].page) outline.kind = kNoDestination;
      }
    }
    r.checks["bookmarks"] = outline;

    // Comments and links: each annotation object once, as the report takes them.
    std::map<std::string, size_t> their_comments, mine_comments;
    size_t their_links = 0;
    std::set<std::string> ids;
    for (const PeerAnnot& a : parse_annots(mutool_run.out)) {
      if (a.id && !ids.insert(*a.id).second) {
        if (a.subtype == "FileAttachment") ++shared_attachment_annots;
        continue;
      }
      if (a.subtype.empty() || is_listed_nowhere(a.subtype)) continue;
      if (a.subtype == "Link") {
        ++their_links;
      } else {
        ++their_comments[a.subtype];
      }
    }
    for (const CommentInfo& c : rep.comments) ++mine_comments[c.subtype];
    std::string detail;
    for (const auto& [s, n] : mine_comments) {
      if (their_comments[s] != n) detail += fmt::format(" {} {} vs {}", s, n, their_comments[s]);
    }
    for (const auto& [s, n] : their_comments) {
      if (!mine_comments.contains(s) && n) detail += fmt::format(" {} 0 vs {}", s, n);
    }
    r.checks["comments"] = {detail.empty(), trim(detail), ""};
    r.checks["links (count)"] = {rep.links.size() == their_links,
                                 fmt::format("{} links, /Annots {}", rep.links.size(), their_links),
                                 rep.links.size() < their_links ? kUnresolvedLinks : ""};
  }

  // Fonts: name, type and the embedded flag.
  const Run fonts_run = run(tools.with({"pdffonts"}, tools.poppler_pw, {path.string()}));
  if (fonts_run.timed_out) r.tool_failures.push_back("pdffonts timed out");
  if (fonts_run.exit_code == 0) {
    using Key = std::tuple<std::string, std::string, bool>;
    std::set<Key> theirs, mine;
    for (const PeerFont& f : parse_pdffonts(fonts_run)) theirs.insert({f.name, peer_font_subtype(f.type), f.embedded});
    for (const FontInfo& f : rep.fonts) {
      mine.insert({f.name, f.subtype == "MMType1" ? "Type1" : f.subtype, f.embedded});
    }
    std::vector<Key> only_mine, only_theirs;
    std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(only_mine));
    std::set_difference(theirs.begin(), theirs.end(), mine.begin(), mine.end(), std::back_inserter(only_theirs));
    std::string detail;
    for (const auto& [n, t, e] : only_mine) detail += fmt::format(" +{} {}{}", n, t, e ? " emb" : "");
    for (const auto& [n, t, e] : only_theirs) detail += fmt::format(" -{} {}{}", n, t, e ? " emb" : "");
    // The kind is told where one reason covers every font of the difference.
    std::string kind;
    const bool no_pack = fonts_run.err.find("Missing language pack") != std::string::npos;
    std::set<std::string> their_names;
    for (const auto& [n, t, e] : theirs) their_names.insert(n);
    if (!only_mine.empty() && only_theirs.empty() && no_pack &&
        std::all_of(only_mine.begin(), only_mine.end(), [](const Key& k) { return std::get<1>(k) == "Type0"; })) {
      kind = kNoLanguagePack;
    } else if (only_mine.empty() && !only_theirs.empty()) {
      kind = kNotPageFont;
    } else if (only_mine.size() == 1 && std::get<0>(only_mine[0]) == "(unnamed)" && only_theirs.size() == 1) {
      kind = kBaseFontReference;
    } else if (only_mine.size() == only_theirs.size()) {
      // The same fonts, but for the type.
      bool type_only = true, unknown = true;
      for (size_t i = 0; i < only_mine.size(); ++i) {
        const auto& [n, t, e] = only_mine[i];
        const auto& [pn, pt, pe] = only_theirs[i];
        type_only = type_only && n == pn && e == pe;
        unknown = unknown && t == "Type0" && pt == "unknown";
      }
      if (type_only && unknown) {
        kind = kUnknownType;
      } else if (type_only &&
                 fonts_run.err.find("Mismatch between font type and embedded font file") != std::string::npos) {
        kind = kProgramType;
      }
    }
    r.checks["fonts"] = {only_mine.empty() && only_theirs.empty(), trim(detail), kind};
    Outcome listed{only_mine.empty(), trim(detail), kind};
    r.checks["fonts (ours in pdffonts)"] = listed;
  }

  // Attachments: names, embedded files first as pdfdetach lists them, then bytes.
  const Run detach_run = run(tools.with({"pdfdetach"}, tools.poppler_pw, {"-list", path.string()}));
  if (detach_run.timed_out) r.tool_failures.push_back("pdfdetach timed out");
  if (detach_run.exit_code == 0) {
    const auto theirs = parse_pdfdetach(detach_run);
    std::vector<const AttachmentInfo*> mine;
    for (const AttachmentInfo& a : rep.attachments) {
      if (std::holds_alternative<AttachmentSource::Named>(a.source.value)) mine.push_back(&a);
    }
    for (const AttachmentInfo& a : rep.attachments) {
      if (std::holds_alternative<AttachmentSource::Annotation>(a.source.value)) mine.push_back(&a);
    }
    Outcome names{theirs.size() == mine.size(), fmt::format("{} attachments, pdfdetach {}", mine.size(), theirs.size()),
                  ""};
    for (size_t i = 0; names.agree && i < mine.size(); ++i) {
      if (trim_text(mine[i]->name) != trim_text(theirs[i])) {
        names = {false, fmt::format("attachment {}: \"{}\" vs pdfdetach \"{}\"", i + 1, mine[i]->name, theirs[i]), ""};
      }
    }
    if (!names.agree && theirs.size() == mine.size() + shared_attachment_annots) names.kind = kSharedAnnots;
    r.checks["attachments"] = names;
    if (!theirs.empty() || !mine.empty())
      compare_attachment_bytes(path, name, *bytes, password, tools, theirs, mine, r);
  }

  // Disagreements no kind explains: a damaged file is read differently by each tool.
  if (std::any_of(r.checks.begin(), r.checks.end(),
                  [](const auto& c) { return !c.second.agree && c.second.kind.empty(); })) {
    std::vector<std::string> args{"qpdf", "--check"};
    if (password) args.push_back("--password=" + *password);
    args.push_back(path.string());
    const Run check = run(args);
    if (check.exit_code == 2 || check.signal != 0 || check.out.find("file is damaged") != std::string::npos) {
      for (auto& [_, outcome] : r.checks) {
        if (!outcome.agree && outcome.kind.empty()) outcome.kind = kDamaged;
      }
    }
  }
}

}  // namespace

TEST(InspectCorpus, ReportsAgreeWithPeerTools) {
  const fs::path root = ts::corpus_dir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus folder at " << root;
  for (const char* tool : {"pdfinfo", "pdffonts", "pdfdetach", "mutool", "qpdf"}) {
    if (!ts::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const bool full = ts::full_run();
  const std::vector<ts::CorpusFile> files = ts::corpus_files(root);
  ASSERT_FALSE(files.empty());
  std::vector<size_t> chosen;
  for (size_t i = 0; i < files.size(); ++i) {
    if (full || files.size() < kSampleEvery * 8 || i % kSampleEvery == 0) chosen.push_back(i);
  }

  std::vector<FileResult> results(files.size());
  // Workers wait on the peer tools much of the time: a few more than the cores.
  ts::parallel_for(chosen.size(), ts::cores() + 2, [&](size_t k) {
    const size_t i = chosen[k];
    FileResult& r = results[i];
    r.name = files[i].name;
    const auto start = std::chrono::steady_clock::now();
    compare_file(files[i], full, r);
    r.total_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });

  struct Tally {
    size_t compared = 0, agree = 0;
    std::map<std::string, std::vector<std::string>> by_kind;  // kind ("" unexplained) -> file: detail
  };
  std::map<std::string, Tally> checks;
  size_t checked = 0, reported = 0, attachments_compared = 0, attachments_identical = 0, attachments_as_qpdf = 0;
  std::vector<std::string> attachment_differences, tool_failures;
  std::vector<std::pair<double, std::string>> slowest;
  double seconds = 0;
  for (const FileResult& r : results) {
    if (!r.checked) continue;
    ++checked;
    if (r.reported) ++reported;
    seconds += r.seconds;
    slowest.emplace_back(r.total_seconds, fmt::format("{} ({:.2f} s inspecting)", r.name, r.seconds));
    for (const auto& [check, outcome] : r.checks) {
      Tally& t = checks[check];
      ++t.compared;
      if (outcome.agree) {
        ++t.agree;
      } else {
        t.by_kind[outcome.kind].push_back(r.name + ": " + outcome.detail);
      }
    }
    attachments_compared += r.attachments_compared;
    attachments_identical += r.attachments_identical;
    attachments_as_qpdf += r.attachments_as_qpdf;
    attachment_differences.insert(attachment_differences.end(), r.attachment_differences.begin(),
                                  r.attachment_differences.end());
    for (const std::string& f : r.tool_failures) tool_failures.push_back(r.name + ": " + f);
  }
  std::sort(slowest.rbegin(), slowest.rend());
  std::string summary = fmt::format(
      "checked {} of {} files ({} left out{}): {} reports, {} load errors; {:.1f} s inspecting\n", checked,
      files.size(), files.size() - checked, full ? "" : "; QUILLET_CORPUS_FULL=1 checks all, every page", reported,
      checked - reported, seconds);
  for (const auto& [name, t] : checks) {
    summary += fmt::format("  {:<30} {:>5} of {:>5} agree ({:.1f}%)\n", name, t.agree, t.compared,
                           t.compared ? 100.0 * t.agree / t.compared : 100.0);
    for (const auto& [kind, list] : t.by_kind) {
      summary += fmt::format("    {} ({}):\n", kind.empty() ? "not explained" : kind, list.size());
      for (size_t i = 0; i < list.size() && i < kShownDifferences; ++i) summary += "      " + list[i] + "\n";
      if (list.size() > kShownDifferences)
        summary += fmt::format("      ... {} more\n", list.size() - kShownDifferences);
    }
  }
  summary += fmt::format(
      "  attachment bytes               {:>5} of {:>5} identical ({} of them to qpdf's, where pdfdetach cannot "
      "decrypt)\n",
      attachments_identical, attachments_compared, attachments_as_qpdf);
  for (const std::string& d : attachment_differences) summary += "      " + d + "\n";
  for (const std::string& f : tool_failures) summary += "  peer tool: " + f + "\n";
  summary += "  slowest checks:";
  for (size_t i = 0; i < slowest.size() && i < 5; ++i) {
    summary += fmt::format(" {} {:.2f} s;", slowest[i].second, slowest[i].first);
  }
  std::cout << summary << "\n" << std::flush;

  EXPECT_EQ(attachments_identical, attachments_compared);
  EXPECT_GT(reported, checked * 9 / 10);
  // Disagreements of no known kind on the basic checks are failures.
  for (const char* check :
       {"opens", "page count", "page sizes", "bookmarks", "document information", "comments", "attachments"}) {
    if (auto it = checks.find(check); it != checks.end()) {
      EXPECT_FALSE(it->second.by_kind.contains("")) << check << " differs from the peer tools with no known reason";
    }
  }
}

}  // namespace quillet::inspect
