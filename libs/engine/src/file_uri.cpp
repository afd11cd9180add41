#include "engine/file_uri.hpp"

#include <array>
#include <filesystem>

#include "utf8.hpp"

namespace quillet::engine::file_uri {

namespace {

using engine::detail::append_utf8;
using engine::detail::ascii_alpha;
using engine::detail::ascii_digit;
using engine::detail::ascii_lower;
using engine::detail::decode_utf8;
using engine::detail::valid_utf8;
using P = FilePathProblem;

template <class T>
using R = std::expected<T, FilePathProblem>;

std::unexpected<FilePathProblem> problem(FilePathProblem p) { return std::unexpected<FilePathProblem>(p); }

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool refused_char(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2215 || c == 0x29F5 || c == 0xFF0F || c == 0xFF3C;
}

// False for malformed UTF-8 too: such a text is no path.
bool clean_text(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    auto c = decode_utf8(text, pos);
    if (!c || refused_char(*c)) return false;
  }
  return true;
}

bool only_dots_and_spaces(std::string_view s) {
  for (char c : s) {
    if (c != '.' && c != ' ') return false;
  }
  return true;
}

// The published Windows-1252 mapping of 0x80 to 0x9F; the five unassigned
// bytes map to the code points of the same value.
constexpr std::array<char32_t, 32> kCp1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_at(std::string_view s, size_t i) {
  return i + 2 < s.size() && s[i] == '%' && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0;
}

// Each maximal run of %XX becomes its bytes, taken as UTF-8 when they are,
// else byte by byte through Windows-1252.
std::string percent_decode(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (!percent_at(s, i)) {
      out += s[i++];
      continue;
    }
    std::string run;
    while (percent_at(s, i)) {
      run += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 3;
    }
    if (valid_utf8(run)) {
      out += run;
    } else {
      for (char c : run) {
        const auto b = static_cast<uint8_t>(c);
        append_utf8(out, b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char32_t(b));
      }
    }
  }
  return out;
}

R<std::vector<std::string>> ordinary_components(std::string_view text, bool check) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !is_sep(text[end])) ++end;
    const std::string_view c = text.substr(start, end - start);
    if (!c.empty()) {
      if (check) {
        if (is_reserved_device_name(c)) return problem(P::Device);
        if (c != "." && c != "..") {
          if (only_dots_and_spaces(c)) return problem(P::Invalid);
          if (c.find(':') != std::string_view::npos) return problem(P::Invalid);
        }
      }
      out.emplace_back(c);
    }
    start = end + 1;
  }
  return out;
}

R<std::vector<std::string>> verbatim_components(std::string_view text, bool check) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\\', start);
    const bool last = end == std::string_view::npos;
    const std::string_view c = text.substr(start, last ? std::string_view::npos : end - start);
    if (c.empty()) {
      if (!last) return problem(P::Invalid);
    } else {
      if (c == "." || c == ".." || c.find('/') != std::string_view::npos) return problem(P::Invalid);
      if (check) {
        if (is_reserved_device_name(c)) return problem(P::Device);
        if (only_dots_and_spaces(c)) return problem(P::Invalid);
        if (c.find(':') != std::string_view::npos) return problem(P::Invalid);
      }
      out.emplace_back(c);
    }
    if (last) break;
    start = end + 1;
  }
  return out;
}

R<WindowsPath> read_unc(std::string_view text, bool verbatim, bool check) {
  const std::string_view seps = verbatim ? std::string_view("\\") : std::string_view("/\\");
  const size_t a = text.find_first_of(seps);
  const std::string_view server = text.substr(0, a);
  const std::string_view rest = a == std::string_view::npos ? std::string_view() : text.substr(a + 1);
  const size_t b = rest.find_first_of(seps);
  const std::string_view share = rest.substr(0, b);
  const std::string_view components = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
  if (server.empty() || share.empty()) return problem(P::OtherComputer);
  auto parts = verbatim ? verbatim_components(components, check) : ordinary_components(components, check);
  if (!parts) return problem(parts.error());
  WindowsPath path;
  path.kind = PrefixKind::Unc;
  path.server = std::string(server);
  path.share = std::string(share);
  path.verbatim = verbatim;
  path.components = std::move(*parts);
  return path;
}

bool has_root(PrefixKind kind) {
  return kind == PrefixKind::RootRelative || kind == PrefixKind::Drive || kind == PrefixKind::VerbatimDrive ||
         kind == PrefixKind::Unc;
}

bool absolute_kind(PrefixKind kind) {
  return kind == PrefixKind::Drive || kind == PrefixKind::VerbatimDrive || kind == PrefixKind::Unc;
}

std::string write_path(const WindowsPath& p) {
  std::string out;
  switch (p.kind) {
    case PrefixKind::Relative:
      if (p.components.empty()) return ".";
      break;
    case PrefixKind::RootRelative:
      out = "\\";
      break;
    case PrefixKind::DriveRelative:
      out = {p.drive, ':'};
      break;
    case PrefixKind::Drive:
      out = {p.drive, ':', '\\'};
      break;
    case PrefixKind::VerbatimDrive:
      out = "\\\\?\\";
      out += p.drive;
      out += ":\\";
      break;
    case PrefixKind::Unc:
      out = p.verbatim ? "\\\\?\\UNC\\" : "\\\\";
      out += p.server;
      out += '\\';
      out += p.share;
      out += '\\';
      break;
  }
  for (size_t i = 0; i < p.components.size(); ++i) {
    if (i > 0) out += '\\';
    out += p.components[i];
  }
  return out;
}

struct Resolved {
  std::string text;
  bool absolute = false;
};

// The path part of a file: URI (the text after "file:").
R<std::string> uri_path(std::string_view rest) {
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string decoded = percent_decode(rest);
  if (decoded.empty() || !clean_text(decoded)) return problem(P::Invalid);
  std::string path;
  if (decoded.size() >= 2 && is_sep(decoded[0]) && is_sep(decoded[1])) {
    size_t end = 2;
    while (end < decoded.size() && !is_sep(decoded[end])) ++end;
    const std::string_view authority = std::string_view(decoded).substr(2, end - 2);
    const std::string_view after = std::string_view(decoded).substr(end);
    if (authority.empty()) {
      path = std::string(after);
    } else if (authority.size() == 2 && ascii_alpha(authority[0]) && (authority[1] == ':' || authority[1] == '|')) {
      path = {authority[0], ':'};
      path += after;
    } else if (iequals(authority, "localhost")) {
      if (after.empty()) return problem(P::Invalid);
      path = std::string(after);
    } else {
      return problem(P::OtherComputer);
    }
  } else {
    path = std::move(decoded);
  }
  // "/C|/dir" and "/C:/dir" name a drive.
  if (path.size() >= 3 && is_sep(path[0]) && ascii_alpha(path[1]) && (path[2] == ':' || path[2] == '|') &&
      (path.size() == 3 || is_sep(path[3]))) {
    std::string drive = {path[1], ':'};
    drive += std::string_view(path).substr(3);
    path = std::move(drive);
  }
  return path;
}

// Joins a relative link onto a base that is not UTF-8 with this system's path
// rules; the result goes straight back.
R<Resolved> join_raw(std::string_view base, const std::vector<std::string>& components) {
  std::filesystem::path joined = std::filesystem::path(std::string(base)).parent_path();
  for (const std::string& c : components) {
    if (c == ".") continue;
    if (c == "..") {
      if (!joined.has_relative_path()) return problem(P::Invalid);
      joined = joined.parent_path();
      continue;
    }
    joined /= c;
  }
  return Resolved{joined.string(), joined.is_absolute()};
}

R<Resolved> resolve(std::string_view link, std::optional<std::string_view> base) {
  if (link.empty() || !clean_text(link)) return problem(P::Invalid);

  std::string text;
  if (link.size() >= 5 && iequals(link.substr(0, 5), "file:")) {
    auto path = uri_path(link.substr(5));
    if (!path) return problem(path.error());
    text = std::move(*path);
  } else {
    text = std::string(link);
  }

  // A scheme and its colon.
  const size_t colon = text.find(':');
  if (colon != std::string::npos && colon >= 2 && ascii_alpha(text[0])) {
    bool scheme = true;
    for (size_t i = 0; i < colon; ++i) {
      const char c = text[i];
      if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') {
        scheme = false;
        break;
      }
    }
    if (scheme) return problem(is_reserved_device_name(text.substr(0, colon)) ? P::Device : P::NotFilePath);
  }

  auto parsed = parse_windows_path(text, true);
  if (!parsed) return problem(parsed.error());
  WindowsPath path = std::move(*parsed);

  std::optional<WindowsPath> base_path;
  bool raw_base = false;
  if (base) {
    if (valid_utf8(*base)) {
      auto b = parse_windows_path(*base, false);
      if (b) {
        base_path = std::move(*b);
      } else if (path.kind == PrefixKind::Relative) {
        return problem(b.error());
      }
    } else {
      raw_base = true;
    }
  }

  switch (path.kind) {
    case PrefixKind::Relative:
      if (raw_base) return join_raw(*base, path.components);
      if (base_path) {
        WindowsPath joined = *base_path;
        if (!joined.components.empty()) joined.components.pop_back();
        joined.components.insert(joined.components.end(), path.components.begin(), path.components.end());
        path = std::move(joined);
      }
      break;
    case PrefixKind::RootRelative:
      if (base_path && has_root(base_path->kind)) {
        WindowsPath joined = *base_path;
        joined.components = path.components;
        path = std::move(joined);
      }
      break;
    case PrefixKind::DriveRelative:
      if (base_path && (base_path->kind == PrefixKind::Drive || base_path->kind == PrefixKind::VerbatimDrive) &&
          ascii_lower(base_path->drive) == ascii_lower(path.drive)) {
        WindowsPath joined = *base_path;
        if (!joined.components.empty()) joined.components.pop_back();
        joined.components.insert(joined.components.end(), path.components.begin(), path.components.end());
        path = std::move(joined);
      }
      break;
    case PrefixKind::Drive:
    case PrefixKind::VerbatimDrive:
    case PrefixKind::Unc:
      break;
  }

  std::vector<std::string> kept;
  for (std::string& c : path.components) {
    if (c == ".") continue;
    if (c == "..") {
      if (kept.empty() || kept.back() == "..") {
        if (has_root(path.kind)) return problem(P::Invalid);
        kept.push_back(std::move(c));
      } else {
        kept.pop_back();
      }
      continue;
    }
    kept.push_back(std::move(c));
  }
  path.components = std::move(kept);

  if (path.kind == PrefixKind::Unc) {
    const bool same_share = base_path && base_path->kind == PrefixKind::Unc &&
                            iequals(base_path->server, path.server) && iequals(base_path->share, path.share);
    if (!same_share) return problem(P::OtherComputer);
  }
  return Resolved{write_path(path), absolute_kind(path.kind)};
}

}  // namespace

std::string_view message(FilePathProblem p) {
  switch (p) {
    case P::OtherComputer:
      return "the path is on another computer";
    case P::Device:
      return "the path names a device, not a file";
    case P::NotFilePath:
      return "the link is not a file path";
    case P::Invalid:
      return "the path is not valid";
  }
  return "the path is not valid";
}

bool is_reserved_device_name(std::string_view component) {
  std::string_view name = component.substr(0, component.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (iequals(name, reserved)) return true;
  }
  if (name.size() < 4 || !(iequals(name.substr(0, 3), "COM") || iequals(name.substr(0, 3), "LPT"))) return false;
  const std::string_view digit = name.substr(3);
  if (digit.size() == 1) return ascii_digit(digit[0]);
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

std::expected<WindowsPath, FilePathProblem> parse_windows_path(std::string_view t, bool check) {
  if (t.size() >= 2 && is_sep(t[0]) && is_sep(t[1])) {
    const std::string_view after = t.substr(2);
    const size_t k = after.find_first_of("/\\");
    const std::string_view first = after.substr(0, k);
    if (first == "?" || first == ".") {
      if (t.starts_with("\\\\?\\")) {
        const std::string_view rest = t.substr(4);
        const size_t b = rest.find('\\');
        const std::string_view part = rest.substr(0, b);
        if (b != std::string_view::npos && part.size() == 2 && ascii_alpha(part[0]) && part[1] == ':') {
          auto parts = verbatim_components(rest.substr(b + 1), check);
          if (!parts) return problem(parts.error());
          WindowsPath path;
          path.kind = PrefixKind::VerbatimDrive;
          path.drive = part[0];
          path.components = std::move(*parts);
          return path;
        }
        if (b != std::string_view::npos && iequals(part, "UNC")) return read_unc(rest.substr(b + 1), true, check);
        return problem(P::Device);
      }
      const std::string_view next_text = k == std::string_view::npos ? std::string_view() : after.substr(k + 1);
      const std::string_view next = next_text.substr(0, next_text.find_first_of("/\\"));
      if (iequals(next, "UNC")) return read_unc(after, false, check);
      return problem(P::Device);
    }
    return read_unc(after, false, check);
  }
  WindowsPath path;
  std::string_view components;
  if (!t.empty() && is_sep(t[0])) {
    const std::string_view rest = t.substr(1);
    if (rest.starts_with("??") && (rest.size() == 2 || is_sep(rest[2]))) return problem(P::Device);
    path.kind = PrefixKind::RootRelative;
    components = rest;
  } else if (t.size() >= 2 && ascii_alpha(t[0]) && t[1] == ':') {
    path.drive = t[0];
    if (t.size() > 2 && is_sep(t[2])) {
      path.kind = PrefixKind::Drive;
      components = t.substr(3);
    } else {
      path.kind = PrefixKind::DriveRelative;
      components = t.substr(2);
    }
  } else {
    path.kind = PrefixKind::Relative;
    components = t;
  }
  auto parts = ordinary_components(components, check);
  if (!parts) return problem(parts.error());
  path.components = std::move(*parts);
  return path;
}

std::expected<std::string, FilePathProblem> resolve_link_target(std::string_view link,
                                                                std::optional<std::string_view> base) {
  auto resolved = resolve(link, base);
  if (!resolved) return problem(resolved.error());
  return std::move(resolved->text);
}

std::expected<std::string, FilePathProblem> file_uri_to_path(std::string_view link,
                                                             std::optional<std::string_view> base) {
  auto resolved = resolve(link, base);
  if (!resolved) return problem(resolved.error());
  if (!resolved->absolute) return problem(P::Invalid);
  return std::move(resolved->text);
}

}  // namespace quillet::engine::file_uri
