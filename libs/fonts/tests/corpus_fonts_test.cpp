// Fonts of real files written by others, against mutool's view of the same
// pages. For every page taken, the text shown by its content streams (forms
// included) is followed operator by operator, each font is read with
// PdfFont::load, and every shown code gives a glyph: its text and advance.
// `mutool trace` lists the glyphs it drew with their text and advance; the
// two glyph lists are lined up by their baseline position and compared.
//
// Composite fonts without ToUnicode whose encoding gives their text (a
// predefined CMap, an Adobe character collection) read as pdftotext reads
// them, with Adobe's tables (where pdftotext follows poppler-data's own
// choices, the differences Adobe's tables explain are listed and set
// aside); a second test holds the text of the
// pages that show them to pdftotext's.
//
// The corpus folder comes from QUILLET_CORPUS (default ../shared/corpus from
// the repository root); without QUILLET_CORPUS_FULL=1 the first pages of
// each file are taken and large files are left out (counted in the summary).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "../src/cjk.hpp"
#include "content/content.hpp"
#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/page_contents.hpp"
#include "cos/text.hpp"
#include "fonts/encoding.hpp"
#include "fonts/pdf_font.hpp"
#include "pages/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

// ---- settings -------------------------------------------------------------------

using testsupport::CorpusFile;
using testsupport::read_bytes;

// Outside a full run: every kQuickStride-th file (by name) up to
// kQuickMaxFileBytes, its first kPagesPerFile pages.
constexpr size_t kPagesPerFile = 3;
constexpr size_t kQuickStride = 4;
constexpr uint64_t kQuickMaxFileBytes = 1u << 20;
// A trace cut off by its time limit leaves its file out (counted).
constexpr int kToolTimeoutSeconds = 30;
constexpr int kFullToolTimeoutSeconds = 900;
constexpr size_t kMaxFormDepth = 12;
constexpr double kAgreementGoal = 0.99;

// ---- glyphs -----------------------------------------------------------------------

struct Glyph {
  std::string font;     // as each side names it
  std::string kind;     // our side: the font's Subtype
  std::string text;     // UTF-8; empty for none
  double adv = 0;       // text-space advance
  double x = 0, y = 0;  // origin in the space of the current transformation
  uint32_t code = 0;
  // Our side: why mutool may read this glyph otherwise, when the font is of
  // a kind whose reading here deliberately differs from mutool's (empty:
  // no such reason). One for the text, one for the advance.
  std::string text_reason, advance_reason;
  // Our side: a composite font without ToUnicode whose encoding gives the
  // text (a predefined CMap, an Adobe character collection).
  bool encoding_text = false;
  uint32_t cid = 0;  // of such a glyph
};

using PageGlyphs = std::vector<Glyph>;

// ---- mutool's trace ---------------------------------------------------------------

std::string xml_unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) {
      out.push_back(s[i]);
      continue;
    }
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "amp")
      out += '&';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (ent.starts_with("#x")) {
      uint32_t cp = static_cast<uint32_t>(std::strtoul(std::string(ent.substr(2)).c_str(), nullptr, 16));
      cos::append_utf8(out, cp);
    } else {
      out += s.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

std::optional<std::string> attr(std::string_view tag, std::string_view name) {
  std::string key = " " + std::string(name) + "=\"";
  size_t p = tag.find(key);
  if (p == std::string_view::npos) return std::nullopt;
  p += key.size();
  size_t e = tag.find('"', p);
  if (e == std::string_view::npos) return std::nullopt;
  return xml_unescape(tag.substr(p, e - p));
}

struct TracedPages {
  std::map<int, PageGlyphs> pages;  // by one-based page number
  uint64_t vertical = 0;            // glyphs of vertical spans, left out
};

// The glyphs of each page, in drawing order. A text object drawn twice (fill
// then stroke, or as a clip) is taken once; a glyph without a glyph id
// carries further characters of the glyph before it.
TracedPages parse_trace(std::string_view xml) {
  TracedPages out;
  PageGlyphs* page = nullptr;
  PageGlyphs element;
  PageGlyphs last_element;
  std::string font;
  bool vertical = false;
  bool in_text = false;
  auto same = [](const PageGlyphs& a, const PageGlyphs& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].text != b[i].text || a[i].x != b[i].x || a[i].y != b[i].y || a[i].font != b[i].font) return false;
    return true;
  };
  size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    size_t end = xml.find('>', pos);
    if (end == std::string_view::npos) break;
    std::string_view tag = xml.substr(pos, end - pos + 1);
    pos = end + 1;
    auto is = [&](std::string_view t) {
      return tag.substr(1).starts_with(t) && tag.size() > t.size() + 1 &&
             (tag[t.size() + 1] == ' ' || tag[t.size() + 1] == '>' || tag[t.size() + 1] == '/');
    };
    if (is("page")) {
      int n = std::atoi(attr(tag, "number").value_or("0").c_str());
      page = &out.pages[n];
      last_element.clear();
    } else if (is("fill_text") || is("stroke_text") || is("clip_text") || is("clip_stroke_text") || is("ignore_text")) {
      in_text = true;
      element.clear();
    } else if (is("/fill_text") || is("/stroke_text") || is("/clip_text") || is("/clip_stroke_text") ||
               is("/ignore_text")) {
      in_text = false;
      if (page && !same(element, last_element)) page->insert(page->end(), element.begin(), element.end());
      last_element = std::move(element);
      element.clear();
    } else if (is("span")) {
      font = attr(tag, "font").value_or("");
      vertical = attr(tag, "wmode").value_or("0") == "1";
    } else if (is("g") && in_text) {
      if (vertical) {
        ++out.vertical;
        continue;
      }
      Glyph g;
      g.font = font;
      g.text = attr(tag, "unicode").value_or("");
      g.adv = std::atof(attr(tag, "adv").value_or("0").c_str());
      g.x = std::atof(attr(tag, "x").value_or("0").c_str());
      g.y = std::atof(attr(tag, "y").value_or("0").c_str());
      if (!attr(tag, "glyph") && !element.empty()) {
        element.back().text += g.text;
        continue;
      }
      element.push_back(std::move(g));
    }
  }
  return out;
}

// ---- following a page's text --------------------------------------------------------

struct TextState {
  std::optional<size_t> font;  // index into the interpreter's fonts
  bool font_set = false;       // a Tf was met (mutool draws no text before one)
  double size = 0;
  double char_spacing = 0, word_spacing = 0, scale = 1, leading = 0, rise = 0;
};

using M = std::array<double, 6>;
M mul(const M& a, const M& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

struct LoadedFont {
  fonts::PdfFont font;
  std::string kind;
  bool vertical = false;
  // Where this reading deliberately differs from mutool's heuristics.
  std::string font_reason;  // every glyph of the font
  std::string text_reason;  // the text of every glyph
  // Codes whose Differences name converts to no text even by the whole
  // Adobe Glyph List ("a73", "g3", "square" in a Type 3 font): mutool
  // guesses text from such names; this reading gives text only to names
  // that spell out their own codes, and none to control codes.
  std::set<uint32_t> unconverted_names;
};

// What a font dictionary says that explains a deliberate difference.
void note_reasons(const cos::Document& doc, const cos::Dictionary& d, LoadedFont& lf) {
  const cos::Object* bf = d.get("BaseFont");
  if (bf && bf->as_name() && !cos::is_valid_utf8(*bf->as_name()))
    lf.font_reason = "font name not UTF-8 (CJK substitute)";
  if (lf.font.cid) {
    cos::ObjectRef enc = d.get("Encoding") ? doc.resolve(*d.get("Encoding")) : nullptr;
    // A predefined CMap this library carries gives the font its code-space ranges.
    if (enc && enc->as_name() && *enc->as_name() != "Identity-H" && *enc->as_name() != "Identity-V" &&
        lf.font.code_space.kind != fonts::CodeSpace::Kind::Ranges)
      lf.font_reason = "predefined CMap not carried";
    if (lf.font.to_unicode.empty())
      lf.text_reason = "composite font without ToUnicode";
    else if (!lf.font.to_unicode.encoding().empty())
      lf.text_reason = "CID text as pdftotext reads it";
    return;
  }
  cos::ObjectRef enc = d.get("Encoding") ? doc.resolve(*d.get("Encoding")) : nullptr;
  const cos::Dictionary* ed = enc ? enc->as_dict() : nullptr;
  const cos::Object* diffs = ed ? ed->get("Differences") : nullptr;
  cos::ObjectRef arr = diffs ? doc.resolve(*diffs) : nullptr;
  if (arr && arr->is_array()) {
    uint32_t code = 0;
    for (const cos::Object& el : *arr->as_array()) {
      if (auto i = el.as_integer()) {
        code = static_cast<uint32_t>(std::clamp<int64_t>(*i, 0, 4294967295LL));
      } else if (auto n = el.as_name()) {
        if (!fonts::glyph_name_to_unicode(*n))
          lf.unconverted_names.insert(code);
        else
          lf.unconverted_names.erase(code);
        ++code;
      }
    }
  }
}

class PageText {
 public:
  PageText(const cos::Document& doc, cos::DecodeBudget& budget) : doc_(doc), budget_(budget) {}

  PageGlyphs glyphs;
  uint64_t vertical = 0;  // glyphs of vertical fonts, left out
  std::vector<LoadedFont> fonts;

  void run(std::string_view data, const cos::Dictionary& resources, size_t depth) {
    content::Content c = content::Content::parse(data);
    std::vector<TextState> stack;
    TextState ts = state_;
    M tm{1, 0, 0, 1, 0, 0}, tlm = tm;
    for (const content::Operation& op : c.operations) {
      const auto& o = op.operands;
      const std::string& k = op.operator_;
      auto n = [&](size_t i) { return i < o.size() ? o[i].as_number().value_or(0) : 0.0; };
      auto next_line = [&](double tx, double ty) {
        tlm = mul(M{1, 0, 0, 1, tx, ty}, tlm);
        tm = tlm;
      };
      if (k == "q") {
        stack.push_back(ts);
      } else if (k == "Q") {
        if (!stack.empty()) {
          ts = stack.back();
          stack.pop_back();
        }
      } else if (k == "BT") {
        tm = tlm = M{1, 0, 0, 1, 0, 0};
      } else if (k == "Tf" && o.size() >= 2) {
        ts.font = font_index(resources, o[0]);
        ts.font_set = true;
        ts.size = n(1);
      } else if (k == "Tc") {
        ts.char_spacing = n(0);
      } else if (k == "Tw") {
        ts.word_spacing = n(0);
      } else if (k == "Tz") {
        ts.scale = n(0) / 100;
      } else if (k == "TL") {
        ts.leading = n(0);
      } else if (k == "Ts") {
        ts.rise = n(0);
      } else if (k == "Td") {
        next_line(n(0), n(1));
      } else if (k == "TD") {
        ts.leading = -n(1);
        next_line(n(0), n(1));
      } else if (k == "Tm" && o.size() == 6) {
        tm = tlm = M{n(0), n(1), n(2), n(3), n(4), n(5)};
      } else if (k == "T*") {
        next_line(0, -ts.leading);
      } else if (k == "Tj" && !o.empty()) {
        show(ts, tm, o[0]);
      } else if (k == "'" && !o.empty()) {
        next_line(0, -ts.leading);
        show(ts, tm, o[0]);
      } else if (k == "\"" && o.size() >= 3) {
        ts.word_spacing = n(0);
        ts.char_spacing = n(1);
        next_line(0, -ts.leading);
        show(ts, tm, o[2]);
      } else if (k == "TJ" && !o.empty() && o[0].is_array()) {
        for (const cos::Object& el : *o[0].as_array()) {
          if (auto adj = el.as_number()) {
            const double tx = -*adj / 1000 * ts.size * ts.scale;
            tm[4] += tx * tm[0];
            tm[5] += tx * tm[1];
          } else {
            show(ts, tm, el);
          }
        }
      } else if (k == "Do" && !o.empty() && depth < kMaxFormDepth) {
        form(resources, o[0], ts, depth);
      }
    }
  }

 private:
  const cos::Dictionary* sub(const cos::Dictionary& resources, std::string_view key, cos::ObjectRef& hold) {
    const cos::Object* v = resources.get(key);
    if (!v) return nullptr;
    hold = doc_.resolve(*v);
    return hold->dict_or_stream_dict();
  }

  std::optional<size_t> font_index(const cos::Dictionary& resources, const cos::Object& name) {
    auto n = name.as_name();
    if (!n) return std::nullopt;
    cos::ObjectRef fonts_hold;
    const cos::Dictionary* fonts_dict = sub(resources, "Font", fonts_hold);
    const cos::Object* v = fonts_dict ? fonts_dict->get(*n) : nullptr;
    if (!v) return std::nullopt;
    if (auto id = v->as_reference()) {
      if (auto it = by_object_.find(id->num); it != by_object_.end()) return it->second;
    }
    cos::ObjectRef resolved = doc_.resolve(*v);
    const cos::Dictionary* d = resolved->dict_or_stream_dict();
    if (!d) return std::nullopt;
    LoadedFont lf{fonts::PdfFont::load(doc_, *d), std::string(d->get_name("Subtype").value_or("?")), false, {}, {}, {}};
    note_reasons(doc_, *d, lf);
    if (lf.font.cid) {
      cos::ObjectRef enc = d->get("Encoding") ? doc_.resolve(*d->get("Encoding")) : nullptr;
      if (enc) {
        if (auto en = enc->as_name(); en && en->ends_with("-V")) lf.vertical = true;
        if (auto s = enc->as_stream(); s && s->dict.get_integer("WMode").value_or(0) == 1) lf.vertical = true;
      }
    }
    fonts.push_back(std::move(lf));
    if (auto id = v->as_reference()) by_object_[id->num] = fonts.size() - 1;
    return fonts.size() - 1;
  }

  void show(const TextState& ts, M& tm, const cos::Object& string) {
    const cos::String* s = string.as_string();
    if (!s || !ts.font_set) return;
    const LoadedFont* lf = ts.font ? &fonts[*ts.font] : nullptr;
    const fonts::PdfFont& f = lf ? lf->font : fonts::default_font();
    for (const fonts::CharCode& code : f.split_codes(s->bytes)) {
      Glyph g;
      g.font = f.name;
      g.kind = lf ? lf->kind : "none";
      g.code = code.value;
      g.text = f.to_unicode.lookup(code.value).value_or("");
      g.adv = f.glyph_width(code.value);
      g.encoding_text = f.cid && !f.to_unicode.encoding().empty();
      if (g.encoding_text) g.cid = f.cid_of(code.value);
      g.x = tm[2] * ts.rise + tm[4];
      g.y = tm[3] * ts.rise + tm[5];
      if (lf) reasons(*lf, g);
      double w = g.adv * ts.size + ts.char_spacing;
      if (code.bytes == 1 && code.value == 32) w += ts.word_spacing;
      const double tx = w * ts.scale;
      tm[4] += tx * tm[0];
      tm[5] += tx * tm[1];
      if (lf && lf->vertical) {
        ++vertical;
        continue;
      }
      glyphs.push_back(std::move(g));
    }
  }

  static void reasons(const LoadedFont& lf, Glyph& g) {
    if (!lf.font_reason.empty()) {
      g.text_reason = g.advance_reason = lf.font_reason;
      return;
    }
    g.text_reason = lf.text_reason;
    if (g.text.empty() && lf.unconverted_names.contains(g.code))
      g.text_reason = "glyph name outside the Adobe Glyph List";
    const fonts::PdfFont& f = lf.font;
    if (!f.cid && !f.widths.empty() && (g.code < f.first_char || uint64_t{g.code} - f.first_char >= f.widths.size()))
      g.advance_reason = "code outside Widths";
  }

  void form(const cos::Dictionary& resources, const cos::Object& name, const TextState& ts, size_t depth) {
    auto n = name.as_name();
    if (!n) return;
    cos::ObjectRef xobjects_hold;
    const cos::Dictionary* xobjects = sub(resources, "XObject", xobjects_hold);
    const cos::Object* v = xobjects ? xobjects->get(*n) : nullptr;
    if (!v) return;
    auto id = v->as_reference();
    if (id && active_.contains(id->num)) return;
    cos::ObjectRef x = doc_.resolve(*v);
    const cos::Stream* s = x->as_stream();
    if (!s || s->dict.get_name("Subtype") != std::optional<std::string_view>("Form")) return;
    auto data = budget_.decode(*s, cos::kMaxStreamDecode, &cos::Stream::decode_for_budget);
    if (!data) return;
    cos::ObjectRef res_hold;
    const cos::Dictionary* own = sub(s->dict, "Resources", res_hold);
    if (id) active_.insert(id->num);
    TextState saved = state_;
    state_ = ts;
    run(*data, own ? *own : resources, depth + 1);
    state_ = saved;
    if (id) active_.erase(id->num);
  }

  const cos::Document& doc_;
  cos::DecodeBudget& budget_;
  TextState state_;
  std::map<uint32_t, size_t> by_object_;
  std::set<uint32_t> active_;
};

// ---- comparison ---------------------------------------------------------------------

struct Tally {
  uint64_t files = 0, files_skipped = 0, files_unopened = 0, files_timed_out = 0, pages = 0, fonts = 0;
  uint64_t mutool_glyphs = 0, our_glyphs = 0, agree = 0, vertical = 0;
  uint64_t only_mutool = 0, only_ours = 0, known = 0;
  std::map<std::string, uint64_t> known_reasons;
  // (font kind, what differs) -> count, and one example each
  std::map<std::pair<std::string, std::string>, uint64_t> differences;
  std::map<std::pair<std::string, std::string>, std::string> examples;
  std::map<std::string, std::pair<uint64_t, uint64_t>> by_file;  // file -> (agree, compared)

  void add(const Tally& o) {
    files += o.files;
    files_skipped += o.files_skipped;
    files_unopened += o.files_unopened;
    pages += o.pages;
    files_timed_out += o.files_timed_out;
    fonts += o.fonts;
    mutool_glyphs += o.mutool_glyphs;
    our_glyphs += o.our_glyphs;
    agree += o.agree;
    vertical += o.vertical;
    only_mutool += o.only_mutool;
    only_ours += o.only_ours;
    known += o.known;
    for (auto& [k, v] : o.known_reasons) known_reasons[k] += v;
    for (auto& [k, v] : o.differences) differences[k] += v;
    for (auto& [k, v] : o.examples) examples.emplace(k, v);
    for (auto& [k, v] : o.by_file) by_file[k] = v;
  }
  uint64_t compared() const { return agree + differences_total(); }
  uint64_t differences_total() const {
    uint64_t n = 0;
    for (auto& [_, v] : differences) n += v;
    return n;
  }
};

bool same_text(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  // No text on our side is what mutool shows as the replacement character.
  return ours.empty() && theirs == "\xEF\xBF\xBD";
}

bool same_advance(double ours, double theirs) { return std::fabs(ours - theirs) <= 0.0015 + 0.001 * std::fabs(theirs); }

bool same_line(const Glyph& a, const Glyph& b) { return std::fabs(a.y - b.y) <= 0.05 + 1e-5 * std::fabs(b.y); }

bool same_place(const Glyph& a, const Glyph& b) {
  return same_line(a, b) && std::fabs(a.x - b.x) <= 0.05 + 1e-5 * std::fabs(b.x);
}

// Lines the two glyph lists up in drawing order. Glyphs at the same place
// anchor the pairing; between two anchors, glyphs pair up in order (a wrong
// advance moves the glyphs after it), and a surplus on one side stays
// unpaired.
void compare_page(const std::string& file, int page, const PageGlyphs& ours, const PageGlyphs& theirs, Tally& t) {
  auto note = [&](const std::string& kind, const std::string& what, const std::string& example) {
    auto key = std::make_pair(kind, what);
    t.differences[key]++;
    t.examples.emplace(key, example);
  };
  auto only_ours = [&](size_t i) {
    note(ours[i].kind, "only ours", fmt::format("{} p{} font {}", file, page, ours[i].font));
    ++t.only_ours;
  };
  auto only_theirs = [&](size_t j) {
    note("?", "only mutool", fmt::format("{} p{} font {}", file, page, theirs[j].font));
    ++t.only_mutool;
  };
  auto pair = [&](size_t i, size_t j) {
    const Glyph& a = ours[i];
    const Glyph& b = theirs[j];
    const bool text_ok = same_text(a.text, b.text);
    // mutool reports the advance of the glyph in the font program; where that
    // differs from the PDF's widths, the step to the next glyph, which mutool
    // lays out with the PDF's widths, shows the advance used.
    bool adv_ok = same_advance(a.adv, b.adv);
    if (!adv_ok && i + 1 < ours.size() && j + 1 < theirs.size() && same_line(ours[i + 1], theirs[j + 1])) {
      const double dx = ours[i + 1].x - a.x, dy = ours[i + 1].y - a.y;
      const double tx = theirs[j + 1].x - b.x, ty = theirs[j + 1].y - b.y;
      adv_ok = std::fabs(dx - tx) <= 0.01 + 1e-4 * std::fabs(tx) && std::fabs(dy - ty) <= 0.01 + 1e-4 * std::fabs(ty) &&
               std::hypot(tx, ty) > 1e-3;
    }
    if (text_ok && adv_ok) {
      ++t.agree;
      return;
    }
    const std::string reason = !text_ok ? a.text_reason : a.advance_reason;
    const bool deliberate = !reason.empty() && (text_ok || adv_ok || a.text_reason == a.advance_reason);
    if (deliberate) {
      ++t.known;
      ++t.known_reasons[reason];
    }
    std::string what = !text_ok && !adv_ok ? "text and advance" : !text_ok ? "text" : "advance";
    if (!text_ok && b.text == "\xEF\xBF\xBD")
      what = "text (mutool has none)";
    else if (!text_ok && a.text.empty())
      what = "text (ours has none)";
    if (deliberate) what += " (deliberate)";
    note(a.kind, what,
         fmt::format("{} p{} font {} code {:#x}: ours \"{}\" {:.4f}, mutool \"{}\" {:.4f}", file, page, a.font, a.code,
                     a.text, a.adv, b.text, b.adv));
  };

  constexpr size_t kWindow = 64;
  size_t i = 0, j = 0;
  while (i < ours.size() && j < theirs.size()) {
    if (same_place(ours[i], theirs[j])) {
      pair(i++, j++);
      continue;
    }
    // The nearest pair further on that is at the same place.
    std::optional<std::pair<size_t, size_t>> anchor;
    for (size_t d = 1; d <= 2 * kWindow && !anchor; ++d) {
      for (size_t di = 0; di <= d; ++di) {
        const size_t dj = d - di;
        if (di > kWindow || dj > kWindow || i + di >= ours.size() || j + dj >= theirs.size()) continue;
        if (same_place(ours[i + di], theirs[j + dj])) {
          anchor = {di, dj};
          break;
        }
      }
    }
    if (!anchor) {
      // Nothing lines up nearby: pair by line, else give up one glyph each.
      if (same_line(ours[i], theirs[j])) {
        pair(i++, j++);
      } else {
        only_ours(i++);
        only_theirs(j++);
      }
      continue;
    }
    const auto [di, dj] = *anchor;
    const size_t common = std::min(di, dj);
    for (size_t k = 0; k < common; ++k) {
      if (same_line(ours[i], theirs[j])) {
        pair(i++, j++);
      } else {
        only_ours(i++);
        only_theirs(j++);
      }
    }
    for (size_t k = common; k < di; ++k) only_ours(i++);
    for (size_t k = common; k < dj; ++k) only_theirs(j++);
  }
  while (i < ours.size()) only_ours(i++);
  while (j < theirs.size()) only_theirs(j++);
}

// Follows the text of a page's content streams.
void run_page(const cos::Document& doc, const pages::PageRef& page, cos::DecodeBudget& budget, PageText& text) {
  cos::ObjectRef res_hold;
  const cos::Dictionary* resources = nullptr;
  if (const cos::Object* r = page.dict.get("Resources")) {
    res_hold = doc.resolve(*r);
    resources = res_hold->dict_or_stream_dict();
  }
  const cos::Dictionary empty;
  if (const cos::Object* contents = page.dict.get("Contents")) {
    std::string joined;
    for (auto& part : cos::page_contents(budget, doc, *contents)) {
      if (part) joined += *part;
      joined += '\n';
    }
    text.run(joined, resources ? *resources : empty, 0);
  }
}

Tally check_file(const CorpusFile& file, bool full) {
  Tally t;
  std::error_code ec;
  if (!full && fs::file_size(file.path, ec) > kQuickMaxFileBytes) {
    ++t.files_skipped;
    return t;
  }
  auto bytes = std::make_shared<const std::string>(read_bytes(file.path));
  auto opened = cos::Document::open(bytes,
                                    file.password().empty()
                                        ? cos::OpenCredentials::none()
                                        : cos::OpenCredentials::password(std::string(file.password())),
                                    cos::kFullDecodeLimit);
  if (!opened) {
    ++t.files_unopened;
    return t;
  }
  const cos::Document& doc = *opened;
  const std::vector<pages::PageRef> list = pages::page_list(doc);
  const size_t n = full ? list.size() : std::min(list.size(), kPagesPerFile);
  if (n == 0) {
    ++t.files_unopened;
    return t;
  }
  std::vector<std::string> args{"mutool", "trace"};
  if (!file.password().empty()) args.insert(args.end(), {"-p", file.password()});
  args.insert(args.end(), {file.path.string(), fmt::format("1-{}", n)});
  const auto traced = testsupport::run(args, {.timeout_seconds = full ? kFullToolTimeoutSeconds : kToolTimeoutSeconds,
                                              .error_output = testsupport::ErrorOutput::Discard});
  if (traced.exit_code < 0) {
    ++t.files_timed_out;
    return t;
  }
  if (traced.exit_code != 0 && traced.out.empty()) {
    ++t.files_unopened;
    return t;
  }
  TracedPages theirs = parse_trace(traced.out);
  ++t.files;
  t.vertical += theirs.vertical;
  for (size_t p = 0; p < n; ++p) {
    cos::DecodeBudget budget;
    PageText text(doc, budget);
    run_page(doc, list[p], budget, text);
    ++t.pages;
    t.fonts += text.fonts.size();
    t.our_glyphs += text.glyphs.size();
    const PageGlyphs& mine = text.glyphs;
    const PageGlyphs& traced_page = theirs.pages[static_cast<int>(p + 1)];
    t.mutool_glyphs += traced_page.size();
    const uint64_t before_agree = t.agree, before_compared = t.compared();
    compare_page(file.name, static_cast<int>(p + 1), mine, traced_page, t);
    auto& f = t.by_file[file.name];
    f.first += t.agree - before_agree;
    f.second += t.compared() - before_compared;
  }
  return t;
}

TEST(CorpusFonts, GlyphTextAndAdvanceAgreeWithMutool) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (testsupport::run({"mutool", "-v"}).exit_code < 0) GTEST_SKIP() << "mutool is not installed";
  const bool full = testsupport::full_run();
  std::vector<CorpusFile> files = testsupport::corpus_files(dir);
  uint64_t not_sampled = 0;
  if (!full) {
    std::vector<CorpusFile> sample;
    for (size_t i = 0; i < files.size(); ++i) {
      if (i % kQuickStride == 0)
        sample.push_back(std::move(files[i]));
      else
        ++not_sampled;
    }
    files = std::move(sample);
  }

  Tally total;
  std::mutex mutex;
  testsupport::parallel_for(files.size(), testsupport::cores(), [&](size_t i) {
    Tally t = check_file(files[i], full);
    std::lock_guard lock(mutex);
    total.add(t);
  });

  const uint64_t compared = total.compared();
  const uint64_t paired = compared - total.only_ours - total.only_mutool;
  auto ratio = [](uint64_t a, uint64_t b) { return b ? static_cast<double>(a) / static_cast<double>(b) : 1.0; };
  const double raw = ratio(total.agree, compared);
  const double on_paired = ratio(total.agree, paired);
  const double explained = ratio(total.agree + total.known, paired);
  std::string report = fmt::format(
      "corpus fonts: {} files ({} not in the quick sample, {} left out as large, {} not opened, {} whose trace "
      "timed out), {} pages, {} fonts loaded\n"
      "glyphs: mutool {}, ours {} (vertical left out: {}); paired {}, only ours {}, only mutool {}\n"
      "agreement: {} of {} glyphs = {:.3f}% of all; {:.3f}% of paired glyphs\n"
      "deliberate differences among paired glyphs: {}; agreement with them set aside: {:.3f}%\n",
      total.files, not_sampled, total.files_skipped, total.files_unopened, total.files_timed_out, total.pages,
      total.fonts, total.mutool_glyphs, total.our_glyphs, total.vertical, paired, total.only_ours, total.only_mutool,
      total.agree, compared, 100 * raw, 100 * on_paired, total.known, 100 * explained);
  for (auto& [reason, count] : total.known_reasons) report += fmt::format("  {:>7}  {}\n", count, reason);
  report += "all differences by font kind:\n";
  std::vector<std::pair<uint64_t, std::pair<std::string, std::string>>> diffs;
  for (auto& [k, v] : total.differences) diffs.emplace_back(v, k);
  std::sort(diffs.rbegin(), diffs.rend());
  for (auto& [count, key] : diffs)
    report += fmt::format("  {:>7}  {:<10} {:<24} e.g. {}\n", count, key.first, key.second, total.examples[key]);
  std::vector<std::pair<uint64_t, std::string>> worst;
  for (auto& [name, v] : total.by_file)
    if (v.second > v.first) worst.emplace_back(v.second - v.first, name);
  std::sort(worst.rbegin(), worst.rend());
  report += "files with most differences:\n";
  for (size_t k = 0; k < std::min<size_t>(worst.size(), 15); ++k)
    report += fmt::format("  {:>7}  {}\n", worst[k].first, worst[k].second);
  std::cout << report;
  // Over the whole corpus every glyph counts, unpaired ones and deliberate
  // differences included; the quick sample, whose few files weigh heavily,
  // is held to its paired glyphs with the deliberate differences set aside.
  if (full) {
    EXPECT_GE(raw, kAgreementGoal);
  } else {
    EXPECT_GE(explained, kAgreementGoal);
  }
}

// ---- CJK text against pdftotext ---------------------------------------------------------
// Composite fonts without a ToUnicode map whose encoding gives their text (a
// predefined CMap, an Adobe character collection): on each page that shows
// such a font, the text of every glyph, in drawing order, against what
// `pdftotext` (with poppler-data) reads from the page. Both are taken
// without white space, which pdftotext lays out on its own.

bool is_space(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::u32string without_space(std::string_view text) {
  std::u32string out;
  for (char32_t c : cos::utf8_to_code_points(text))
    if (!is_space(c)) out.push_back(c);
  return out;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) cos::append_utf8(out, c);
  return out;
}

struct CjkPage {
  std::string file;
  int page = 0;
  std::u32string ours;     // every glyph of the page
  std::u32string encoded;  // the glyphs of the fonts whose encoding gives their text
  std::u32string theirs;
  // The CIDs of the glyphs whose encoding gives their text, by character.
  std::map<char32_t, std::set<uint32_t>> cids;
};

// Whether the resources, or those of the forms they hold, have a composite
// font whose encoding gives its text: the pages worth following.
bool has_encoding_text_font(const cos::Document& doc, const cos::Dictionary& resources, size_t depth) {
  if (depth > 4) return false;
  auto sub = [&](std::string_view key) -> cos::ObjectRef {
    const cos::Object* v = resources.get(key);
    return v ? doc.resolve(*v) : nullptr;
  };
  if (cos::ObjectRef fonts = sub("Font"); fonts && fonts->as_dict()) {
    for (const auto& [key, value] : fonts->as_dict()->entries()) {
      cos::ObjectRef font = doc.resolve(value);
      const cos::Dictionary* d = font->dict_or_stream_dict();
      if (d && d->get_name("Subtype") == std::optional<std::string_view>("Type0") && !d->get("ToUnicode") &&
          !fonts::PdfFont::load(doc, *d).to_unicode.encoding().empty())
        return true;
    }
  }
  if (cos::ObjectRef xobjects = sub("XObject"); xobjects && xobjects->as_dict()) {
    for (const auto& [key, value] : xobjects->as_dict()->entries()) {
      cos::ObjectRef x = doc.resolve(value);
      const cos::Stream* s = x->as_stream();
      if (!s || s->dict.get_name("Subtype") != std::optional<std::string_view>("Form")) continue;
      const cos::Object* r = s->dict.get("Resources");
      cos::ObjectRef res = r ? doc.resolve(*r) : nullptr;
      if (res && res->dict_or_stream_dict() && has_encoding_text_font(doc, *res->dict_or_stream_dict(), depth + 1))
        return true;
    }
  }
  return false;
}

std::vector<CjkPage> cjk_pages(const CorpusFile& file, bool full) {
  std::vector<CjkPage> out;
  std::error_code ec;
  if (!full && fs::file_size(file.path, ec) > kQuickMaxFileBytes) return out;
  auto bytes = std::make_shared<const std::string>(read_bytes(file.path));
  auto opened = cos::Document::open(bytes,
                                    file.password().empty()
                                        ? cos::OpenCredentials::none()
                                        : cos::OpenCredentials::password(std::string(file.password())),
                                    cos::kFullDecodeLimit);
  if (!opened) return out;
  const std::vector<pages::PageRef> list = pages::page_list(*opened);
  const size_t n = full ? list.size() : std::min(list.size(), kPagesPerFile);
  for (size_t p = 0; p < n; ++p) {
    const cos::Object* r = list[p].dict.get("Resources");
    cos::ObjectRef resources = r ? opened->resolve(*r) : nullptr;
    if (!resources || !resources->dict_or_stream_dict() ||
        !has_encoding_text_font(*opened, *resources->dict_or_stream_dict(), 0))
      continue;
    cos::DecodeBudget budget;
    PageText text(*opened, budget);
    run_page(*opened, list[p], budget, text);
    std::string ours, encoded;
    std::map<char32_t, std::set<uint32_t>> cids;
    for (const Glyph& g : text.glyphs) {
      ours += g.text;
      if (!g.encoding_text) continue;
      encoded += g.text;
      for (char32_t c : without_space(g.text)) cids[c].insert(g.cid);
    }
    if (encoded.empty()) continue;
    std::vector<std::string> args{"pdftotext",          "-q", "-enc", "UTF-8", "-f", std::to_string(p + 1), "-l",
                                  std::to_string(p + 1)};
    if (!file.password().empty()) args.insert(args.end(), {"-upw", file.password()});
    args.insert(args.end(), {file.path.string(), "-"});
    const auto read = testsupport::run(args, {.timeout_seconds = full ? kFullToolTimeoutSeconds : kToolTimeoutSeconds,
                                              .error_output = testsupport::ErrorOutput::Discard});
    if (read.exit_code != 0) continue;
    out.push_back(CjkPage{file.name, static_cast<int>(p + 1), without_space(ours), without_space(encoded),
                          without_space(read.out), std::move(cids)});
  }
  return out;
}

// The characters of `part` that `whole` lacks, counted with repeats.
std::u32string missing_from(std::u32string part, std::u32string whole) {
  std::sort(part.begin(), part.end());
  std::sort(whole.begin(), whole.end());
  std::u32string out;
  std::set_difference(part.begin(), part.end(), whole.begin(), whole.end(), std::back_inserter(out));
  return out;
}

// Whether Adobe's tables explain pdftotext reading `theirs` where this
// reading gives `ours` for a CID: Adobe's CID-to-Unicode table gives the CID
// `ours`, and the collection's Unicode CMaps give `theirs` that same CID
// (pdftotext follows poppler-data's tables, which choose another of the
// CID's characters: a vertical or proportional form, a compatibility
// character).
bool adobe_alternative(char32_t ours, uint32_t cid, char32_t theirs) {
  using fonts::detail::CjkCollection;
  struct Unicode {
    CjkCollection collection;
    std::string_view horizontal, vertical;
  };
  static const Unicode kUnicode[] = {{CjkCollection::GB1, "UniGB-UTF16-H", "UniGB-UTF16-V"},
                                     {CjkCollection::CNS1, "UniCNS-UTF16-H", "UniCNS-UTF16-V"},
                                     {CjkCollection::Japan1, "UniJIS-UTF16-H", "UniJIS-UTF16-V"},
                                     {CjkCollection::Korea1, "UniKS-UTF16-H", "UniKS-UTF16-V"}};
  // UTF-16 code units, as one code.
  const uint32_t code = theirs <= 0xFFFF ? static_cast<uint32_t>(theirs)
                                         : ((0xD800 + ((theirs - 0x10000) >> 10)) << 16) | (0xDC00 + (theirs & 0x3FF));
  for (const Unicode& u : kUnicode) {
    if (fonts::detail::collection_char(u.collection, cid) != ours) continue;
    for (std::string_view name : {u.horizontal, u.vertical}) {
      auto cmap = fonts::detail::predefined_cmap(name);
      if (!cmap) continue;
      for (const fonts::CidRange& r : cmap->cid_ranges) {
        if (code < r.low || code > r.high) continue;
        if (r.first_cid + (code - r.low) == cid) return true;
        break;  // the earliest entry decides
      }
    }
  }
  return false;
}

TEST(CorpusFonts, CjkTextAgreesWithPdftotext) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!testsupport::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const bool full = testsupport::full_run();
  const std::vector<CorpusFile> files = testsupport::corpus_files(dir);
  std::vector<CjkPage> pages;
  std::mutex mutex;
  testsupport::parallel_for(files.size(), testsupport::cores(), [&](size_t i) {
    std::vector<CjkPage> found = cjk_pages(files[i], full);
    std::lock_guard lock(mutex);
    pages.insert(pages.end(), found.begin(), found.end());
  });
  std::sort(pages.begin(), pages.end(),
            [](const CjkPage& a, const CjkPage& b) { return std::tie(a.file, a.page) < std::tie(b.file, b.page); });
  size_t same = 0, same_characters = 0, by_adobe = 0;
  struct Explained {
    size_t count = 0;
    std::string first;  // file and page
  };
  // (CID, ours, pdftotext's) -> count.
  std::map<std::tuple<uint32_t, char32_t, char32_t>, Explained> explained;
  std::string report;
  for (const CjkPage& p : pages) {
    std::u32string ours_extra = missing_from(p.ours, p.theirs), theirs_extra = missing_from(p.theirs, p.ours);
    // Each character these fonts give that pdftotext does not read on the
    // page is paired with one pdftotext reads instead, when Adobe's tables
    // explain the pair.
    std::u32string unexplained;
    for (char32_t c : missing_from(p.encoded, p.theirs)) {
      bool found = false;
      auto cids = p.cids.find(c);
      for (size_t i = 0; i < theirs_extra.size() && !found && cids != p.cids.end(); ++i) {
        for (uint32_t cid : cids->second) {
          if (!adobe_alternative(c, cid, theirs_extra[i])) continue;
          Explained& e = explained[{cid, c, theirs_extra[i]}];
          if (e.count++ == 0) e.first = fmt::format("{} p{}", p.file, p.page);
          theirs_extra.erase(i, 1);
          ours_extra.erase(ours_extra.find(c), 1);
          found = true;
          break;
        }
      }
      if (!found) unexplained.push_back(c);
    }
    if (p.ours == p.theirs) {
      ++same;
    } else if (missing_from(p.ours, p.theirs).empty() && missing_from(p.theirs, p.ours).empty()) {
      ++same_characters;
    } else if (ours_extra.empty() && theirs_extra.empty()) {
      ++by_adobe;
    } else {
      report += fmt::format("  {} p{}: ours lacks \"{}\", pdftotext lacks \"{}\"\n", p.file, p.page, utf8(theirs_extra),
                            utf8(ours_extra));
    }
    // Every character these fonts give is one pdftotext reads on the page,
    // or one Adobe's tables give where pdftotext reads another of the CID's.
    EXPECT_EQ(utf8(unexplained), "") << p.file << " page " << p.page;
  }
  std::string table;
  size_t explained_count = 0;
  for (const auto& [key, e] : explained) {
    const auto& [cid, c, t] = key;
    explained_count += e.count;
    table += fmt::format("  {:6}  CID {:5}: ours U+{:04X} {}, pdftotext U+{:04X} {}  e.g. {}\n", e.count, cid,
                         static_cast<uint32_t>(c), utf8(std::u32string(1, c)), static_cast<uint32_t>(t),
                         utf8(std::u32string(1, t)), e.first);
  }
  std::cout << fmt::format(
      "pages with composite fonts whose encoding gives their text: {}; the same text as pdftotext: {}, the same "
      "characters in another order: {}, the same but for characters Adobe's tables explain: {}, other:\n{}"
      "characters where Adobe's tables and pdftotext differ, explained: {}\n{}",
      pages.size(), same, same_characters, by_adobe, report, explained_count, table);
}

}  // namespace
