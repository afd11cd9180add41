#include "cos/writer.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <cmath>
#include <atomic>
#include <cstring>
#include <random>

namespace quillet::cos {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_uint(Bytes& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_int(Bytes& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// v in decimal, left-padded with zeros to `width` digits.
void append_padded(Bytes& out, uint64_t v, size_t width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (n < width) out.append(width - n, '0');
  out.append(buf, n);
}

void write_real(double v, Bytes& out) {
  if (!std::isfinite(v)) {
    out += '0';
    return;
  }
  if (v == std::trunc(v) && std::fabs(v) <= 2147483647.0) {
    append_int(out, static_cast<int64_t>(v));  // -0.0 becomes 0
    return;
  }
  // Shortest round-trip digits in positional notation; the largest doubles
  // need a little over 300 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  if (text == "-0") {
    out += '0';
    return;
  }
  out.append(text);
  if (text.find('.') == std::string_view::npos) out += '.';
}

bool plain_string_byte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

void write_string(const String& s, Bytes& out) {
  size_t b = 0;
  for (unsigned char c : s.bytes) b += plain_string_byte(c) ? 0 : 1;
  if (s.hex || 4 * b > std::max<size_t>(s.bytes.size(), 1)) {
    out.reserve(out.size() + 2 * s.bytes.size() + 2);
    out += '<';
    for (unsigned char c : s.bytes) {
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
    out += '>';
    return;
  }
  out += '(';
  for (unsigned char c : s.bytes) {
    switch (c) {
      case 0x08:
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out += static_cast<char>(c);
        } else {
          out += '\\';
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
        }
    }
  }
  out += ')';
}

bool name_byte_needs_escape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

void write_stream(const Stream& s, Bytes& out) {
  ByteView raw = s.data.bytes();
  // The Length written is that of the bytes held, whatever the dictionary said.
  out += "<<";
  bool has_length = false;
  for (const auto& [key, value] : s.dict) {
    write_name(key, out);
    out += ' ';
    if (key == "Length") {
      has_length = true;
      append_uint(out, raw.size());
    } else {
      write_to(value, out);
    }
  }
  if (!has_length) {
    out += "/Length ";
    append_uint(out, raw.size());
  }
  out += ">>\nstream\n";
  out.append(raw);
  out += "\nendstream";
}

// Bytes needed to hold v big-endian without leading zero bytes, at least 1.
unsigned byte_length(uint64_t v) {
  unsigned n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

void put_be(Bytes& out, uint64_t v, unsigned width) {
  for (unsigned i = width; i-- > 0;) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void fill_random(unsigned char* p, size_t n) {
  if (RAND_bytes(p, static_cast<int>(n)) == 1) return;
  // The system generator failed: fall back to the platform's entropy source
  // rather than to anything predictable.
  std::random_device rd;
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(rd());
}

}  // namespace

// ---- serialisation ----------------------------------------------------------

void write_name(ByteView name, Bytes& out) {
  out += '/';
  for (unsigned char c : name) {
    if (name_byte_needs_escape(c)) {
      out += '#';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void write_to(const Dictionary& dict, Bytes& out) {
  out += "<<";
  for (const auto& [key, value] : dict) {
    write_name(key, out);
    out += ' ';
    write_to(value, out);
  }
  out += ">>";
}

void write_to(const Object& object, Bytes& out) {
  switch (object.kind()) {
    case Object::Kind::Null:
      out += "null";
      break;
    case Object::Kind::Boolean:
      out += *object.as_bool() ? "true" : "false";
      break;
    case Object::Kind::Integer:
      append_int(out, *object.as_integer());
      break;
    case Object::Kind::Real:
      write_real(*object.as_real(), out);
      break;
    case Object::Kind::String:
      write_string(*object.as_string(), out);
      break;
    case Object::Kind::Name:
      write_name(*object.as_name(), out);
      break;
    case Object::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& element : *object.as_array()) {
        if (!first) out += ' ';
        first = false;
        write_to(element, out);
      }
      out += ']';
      break;
    }
    case Object::Kind::Dictionary:
      write_to(*object.as_dict(), out);
      break;
    case Object::Kind::Stream:
      write_stream(*object.as_stream(), out);
      break;
    case Object::Kind::Reference: {
      ObjectId id = *object.as_reference();
      append_uint(out, id.num);
      out += ' ';
      append_uint(out, id.gen);
      out += " R";
      break;
    }
  }
}

void write_indirect_object(uint32_t num, uint16_t gen, const Object& object, Bytes& out) {
  append_uint(out, num);
  out += ' ';
  append_uint(out, gen);
  out += " obj\n";
  write_to(object, out);
  out += "\nendobj\n";
}

// ---- cross-reference output -------------------------------------------------

void write_xref_table(Bytes& out, const XrefRows& input, bool with_head) {
  out += "xref\n";
  const XrefRows* rows = &input;
  XrefRows with_zero;
  if (with_head) {
    with_zero = input;
    with_zero[0] = XrefRow{0, 65535, false};
    rows = &with_zero;
  }
  if (rows->empty()) {
    out += "0 0\n";
    return;
  }
  for (auto it = rows->begin(); it != rows->end();) {
    auto run_end = std::next(it);
    uint32_t count = 1;
    while (run_end != rows->end() && run_end->first == std::prev(run_end)->first + 1) {
      ++run_end;
      ++count;
    }
    append_uint(out, it->first);
    out += ' ';
    append_uint(out, count);
    out += '\n';
    for (; it != run_end; ++it) {
      const XrefRow& row = it->second;
      append_padded(out, row.offset, 10);
      out += ' ';
      append_padded(out, row.generation, 5);
      out += row.in_use ? " n \n" : " f \n";
    }
  }
}

void write_table_tail(Bytes& out, const Dictionary& trailer, uint64_t xref_offset) {
  out += "trailer\n";
  write_to(trailer, out);
  out += "\nstartxref\n";
  append_uint(out, xref_offset);
  out += "\n%%EOF\n";
}

void write_xref_stream(Bytes& out, uint64_t base, Dictionary& trailer, XrefMap entries, uint32_t number) {
  const uint64_t offset = base + out.size();
  entries[number] = XrefEntry::in_use(offset, 0);
  if (!trailer.contains("Prev") && !entries.contains(0)) entries[0] = XrefEntry::free(65535);

  auto field2 = [](const XrefEntry& e) -> uint64_t {
    switch (e.kind) {
      case XrefEntry::Kind::Free:
        return 0;
      case XrefEntry::Kind::InUse:
        return e.offset;
      case XrefEntry::Kind::Compressed:
        return e.stream;
    }
    return 0;
  };
  auto field3 = [](const XrefEntry& e) -> uint64_t {
    return e.kind == XrefEntry::Kind::Compressed ? uint64_t(e.index) : uint64_t(e.generation);
  };
  unsigned w2 = 1, w3 = 1;
  for (const auto& [num, e] : entries) {
    w2 = std::max(w2, byte_length(field2(e)));
    w3 = std::max(w3, byte_length(field3(e)));
  }
  const size_t row_width = 1 + w2 + w3;

  Array index;
  for (auto it = entries.begin(); it != entries.end();) {
    auto run_end = std::next(it);
    int64_t count = 1;
    while (run_end != entries.end() && run_end->first == std::prev(run_end)->first + 1) {
      ++run_end;
      ++count;
    }
    index.push_back(Object::integer(it->first));
    index.push_back(Object::integer(count));
    it = run_end;
  }

  // Rows stored under the PNG Up predictor: each byte minus the one above it.
  Bytes data;
  data.reserve(entries.size() * (row_width + 1));
  Bytes row, previous(row_width, '\0');
  for (const auto& [num, e] : entries) {
    row.clear();
    row += static_cast<char>(static_cast<uint8_t>(e.kind));
    put_be(row, field2(e), w2);
    put_be(row, field3(e), w3);
    data += '\x02';
    for (size_t i = 0; i < row_width; ++i) {
      data += static_cast<char>(static_cast<uint8_t>(row[i]) - static_cast<uint8_t>(previous[i]));
    }
    previous.swap(row);
  }

  Dictionary dict = trailer;
  dict.insert("Type", Object::name("XRef"));
  dict.insert("Size", Object::integer(int64_t(number) + 1));
  dict.insert("W", Object(Array{Object::integer(1), Object::integer(w2), Object::integer(w3)}));
  dict.insert("Index", Object(std::move(index)));
  Stream stream = Stream::new_flate(std::move(dict), data);
  Dictionary parms;
  parms.insert("Predictor", Object::integer(12));
  parms.insert("Columns", Object::integer(static_cast<int64_t>(row_width)));
  stream.dict.insert("DecodeParms", Object(std::move(parms)));

  write_indirect_object(number, 0, Object(std::move(stream)), out);
  out += "startxref\n";
  append_uint(out, offset);
  out += "\n%%EOF\n";
  trailer.insert("Size", Object::integer(int64_t(number) + 1));
}

uint64_t next_document_nonce() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void ensure_trailer_id(Dictionary& trailer, uint64_t seed, uint64_t document_nonce, ByteView content,
                       ByteView more_content) {
  if (const Object* id = trailer.get("ID")) {
    if (const Array* a = id->as_array(); a && a->size() == 2) return;
  }
  // FNV-1a over a sample of the content, started from the seed: the shape
  // stored files have always had.
  uint64_t h = seed ^ 0xCBF29CE484222325ULL;
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 0x100000001B3ULL; };
  const size_t len = content.size();
  const size_t step = len >= 4096 ? len / 4096 : 1;
  for (size_t i = 0; i < len; i += step) mix(static_cast<unsigned char>(content[i]));
  for (size_t i = 0; i < std::min<size_t>(64, len); ++i) mix(static_cast<unsigned char>(content[len - 1 - i]));

  // A constant seed over the same (or no) content would give every such
  // document the same identifier, and with it the same encryption key for
  // the same password. The identifier is therefore a digest of the seed's
  // hash, the whole content, random bytes of this run and the document's own
  // number, which its copies keep: writing it twice gives the same bytes.
  static const std::array<unsigned char, 8> run_random = [] {
    std::array<unsigned char, 8> r;
    fill_random(r.data(), r.size());
    return r;
  }();
  std::array<unsigned char, 16> nonce;
  std::memcpy(nonce.data(), run_random.data(), run_random.size());
  for (int i = 0; i < 8; ++i) nonce[8 + i] = static_cast<unsigned char>(document_nonce >> (56 - 8 * i));
  unsigned char hash_be[8];
  for (int i = 0; i < 8; ++i) hash_be[i] = static_cast<unsigned char>(h >> (56 - 8 * i));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned digest_len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx, hash_be, sizeof hash_be) == 1 &&
            EVP_DigestUpdate(ctx, content.data(), content.size()) == 1 &&
            EVP_DigestUpdate(ctx, more_content.data(), more_content.size()) == 1 &&
            EVP_DigestUpdate(ctx, nonce.data(), nonce.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, digest.data(), &digest_len) == 1;
  EVP_MD_CTX_free(ctx);
  Bytes id(16, '\0');
  if (ok && digest_len >= 16) {
    std::memcpy(id.data(), digest.data(), 16);
  } else {
    // No digest available: the seed's hash and the random bytes alone.
    uint64_t g = ((h << 29) | (h >> 35)) * 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 8; ++i) {
      id[i] = static_cast<char>((h >> (56 - 8 * i)) ^ nonce[i]);
      id[8 + i] = static_cast<char>((g >> (56 - 8 * i)) ^ nonce[8 + i]);
    }
  }
  trailer.insert("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
}

// ---- full rewrite helpers ---------------------------------------------------

bool is_rebuilt_trailer_key(ByteView key) {
  static constexpr std::string_view kKeys[] = {"W",     "ID",     "Info",   "Prev",    "Root",    "Size",       "Type",
                                               "Index", "Filter", "Length", "Encrypt", "XRefStm", "DecodeParms"};
  for (auto k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

void collect_references(const Object& object, std::vector<ObjectId>& out) {
  switch (object.kind()) {
    case Object::Kind::Reference:
      out.push_back(*object.as_reference());
      break;
    case Object::Kind::Array:
      for (const auto& e : *object.as_array()) collect_references(e, out);
      break;
    case Object::Kind::Dictionary:
    case Object::Kind::Stream:
      for (const auto& [k, v] : *object.dict_or_stream_dict()) collect_references(v, out);
      break;
    default:
      break;
  }
}

Object renumber_references(const Object& object, const NumberMap& numbers) {
  switch (object.kind()) {
    case Object::Kind::Reference: {
      auto it = numbers.find(*object.as_reference());
      if (it == numbers.end()) return Object::null();
      return Object::reference(it->second, 0);
    }
    case Object::Kind::Array: {
      Array copy;
      copy.reserve(object.as_array()->size());
      for (const auto& e : *object.as_array()) copy.push_back(renumber_references(e, numbers));
      return Object(std::move(copy));
    }
    case Object::Kind::Dictionary: {
      std::vector<Dictionary::Entry> entries;
      entries.reserve(object.as_dict()->len());
      for (const auto& [k, v] : *object.as_dict()) entries.emplace_back(k, renumber_references(v, numbers));
      return Object(Dictionary(std::move(entries)));
    }
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      std::vector<Dictionary::Entry> entries;
      entries.reserve(s.dict.len());
      for (const auto& [k, v] : s.dict) entries.emplace_back(k, renumber_references(v, numbers));
      return Object(Stream(Dictionary(std::move(entries)), s.data));
    }
    default:
      return object;
  }
}

}  // namespace quillet::cos
