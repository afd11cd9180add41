#include "cos/object.hpp"

#include <fmt/format.h>
#include <cmath>

namespace quillet::cos {

std::string ObjectId::to_string() const { return fmt::format("{} {} R", num, gen); }

// ---- Dictionary -----------------------------------------------------------

Dictionary::Dictionary() = default;
Dictionary::Dictionary(std::vector<Entry> entries) : entries_(std::move(entries)) {}
Dictionary::Dictionary(const Dictionary& other)
    : entries_(other.entries_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary& other) {
  if (this != &other) {
    entries_ = other.entries_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

std::optional<size_t> Dictionary::index_of(ByteView key) const {
  if (index_) {
    if (index_->empty()) return std::nullopt;
    auto it = index_->find(key);
    if (it == index_->end()) return std::nullopt;
    return it->second;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == key) return i;
  }
  return std::nullopt;
}

const Object* Dictionary::get(ByteView key) const {
  auto i = index_of(key);
  return i ? &entries_[*i].second : nullptr;
}

Object* Dictionary::get_mut(ByteView key) {
  auto i = index_of(key);
  return i ? &entries_[*i].second : nullptr;
}

void Dictionary::insert(Bytes key, Object value) {
  if (auto i = index_of(key)) {
    entries_[*i].second = std::move(value);
    return;
  }
  if (index_) {
    index_->emplace(key, entries_.size());
  } else if (entries_.size() > kIndexThreshold) {
    auto index = std::make_unique<Index>();
    index->reserve(entries_.size() + 1);
    for (size_t i = 0; i < entries_.size(); ++i) index->emplace(entries_[i].first, i);
    index->emplace(key, entries_.size());
    index_ = std::move(index);
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<Object> Dictionary::remove(ByteView key) {
  auto i = index_of(key);
  if (!i) return std::nullopt;
  if (index_) {
    index_->erase(index_->find(key));
    for (auto& [k, pos] : *index_) {
      if (pos > *i) --pos;
    }
  }
  Object removed = std::move(entries_[*i].second);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*i));
  return removed;
}

std::optional<int64_t> Dictionary::get_integer(ByteView key) const {
  const Object* v = get(key);
  if (!v) return std::nullopt;
  if (auto i = v->as_integer()) return i;
  if (auto r = v->as_real()) {
    double d = *r;
    if (!std::isfinite(d) || d - std::trunc(d) != 0.0) return std::nullopt;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<ByteView> Dictionary::get_name(ByteView key) const {
  const Object* v = get(key);
  return v ? v->as_name() : std::nullopt;
}

std::optional<ObjectId> Dictionary::get_reference(ByteView key) const {
  const Object* v = get(key);
  return v ? v->as_reference() : std::nullopt;
}

bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }

// ---- StreamData -------------------------------------------------------------

StreamData StreamData::from_vec(Bytes bytes) {
  auto buf = std::make_shared<const Bytes>(std::move(bytes));
  size_t n = buf->size();
  return StreamData{std::move(buf), 0, n};
}

StreamData StreamData::copy_from(ByteView bytes) { return from_vec(Bytes(bytes)); }

StreamData StreamData::view(SharedBytes buffer, size_t start, size_t end) {
  return StreamData{std::move(buffer), start, end};
}

ByteView StreamData::bytes() const {
  if (!buffer || start > end || end > buffer->size()) return {};
  return ByteView(*buffer).substr(start, end - start);
}

bool operator==(const StreamData& a, const StreamData& b) {
  if (a.buffer == b.buffer && a.start == b.start && a.end == b.end) return true;
  return a.bytes() == b.bytes();
}

// ---- Object -----------------------------------------------------------------

std::optional<double> Object::as_number() const {
  if (auto i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  if (auto r = std::get_if<double>(&v_)) return *r;
  return std::nullopt;
}

const Dictionary* Object::dict_or_stream_dict() const {
  if (auto d = std::get_if<Dictionary>(&v_)) return d;
  if (auto s = std::get_if<Stream>(&v_)) return &s->dict;
  return nullptr;
}

Dictionary* Object::dict_or_stream_dict() {
  if (auto d = std::get_if<Dictionary>(&v_)) return d;
  if (auto s = std::get_if<Stream>(&v_)) return &s->dict;
  return nullptr;
}

// ---- Error ------------------------------------------------------------------

std::string Error::message() const {
  switch (kind_) {
    case Kind::NotPdf:
      return "not a PDF file (no %PDF- header)";
    case Kind::Syntax:
      return fmt::format("syntax error at byte {}: {}", offset_, text_);
    case Kind::MissingObject:
      return fmt::format("object {} is missing", id_.num);
    case Kind::NotDictionary:
      return fmt::format("object {} is not a dictionary", id_.to_string());
    case Kind::Decode:
      return fmt::format("stream data could not be decoded: {}", text_);
    case Kind::PasswordRequired:
      return "the document is protected by a password";
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::UnsupportedSecurity:
      return fmt::format("unsupported security: {}", text_);
    case Kind::LockPoisoned:
      return "internal lock poisoned";
    case Kind::ReadOnly:
      return "this document was opened read-only with a decode limit and cannot be saved";
  }
  return "unknown error";
}

}  // namespace quillet::cos
