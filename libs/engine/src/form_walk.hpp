#pragma once
// A small walk over the AcroForm field tree: the terminal fields with their
// inherited type, flags and value. Enough for the session's own needs
// (password values, signature fields, the field list) until the form model
// takes over.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "engine/action.hpp"

namespace quillet::engine::detail {

// Field tree nesting and field count the walk follows at most.
inline constexpr size_t kMaxFieldDepth = 64;
inline constexpr size_t kMaxWalkedFields = 100'000;

inline constexpr uint32_t kFieldReadOnly = 1;
inline constexpr uint32_t kFieldPassword = 1u << 13;
inline constexpr uint32_t kFieldRadio = 1u << 15;
inline constexpr uint32_t kFieldPushButton = 1u << 16;
inline constexpr uint32_t kFieldCombo = 1u << 17;

struct WalkedField {
  std::string full_name;
  std::string type;    // FT, inherited: Tx, Btn, Ch, Sig (empty when none)
  uint32_t flags = 0;  // Ff, inherited
  cos::ObjectId id;    // the terminal field (its own number when indirect)
  bool indirect = false;
  // The field (or ancestor) that holds V, and the value.
  std::optional<cos::ObjectId> value_holder;
  std::optional<cos::Object> value;
};

// Terminal fields in tree order. Cycles, depth and count limits only leave
// fields out.
std::vector<WalkedField> walk_fields(const cos::Document& doc);

FieldKind field_kind(const WalkedField& field);
bool is_password_field(const WalkedField& field);
// The value as texts: a string or name gives one text, an array one per element.
std::vector<std::string> value_texts(const cos::Object& value, const cos::Document& doc);

}  // namespace quillet::engine::detail

namespace quillet::engine::detail {

// (full name, value) of every password text field that has a value.
std::vector<std::pair<std::string, cos::Object>> password_field_values(const cos::Document& doc);
// Puts the values back on fields of the same full name that exist and are
// not read-only; a field that can't take one is skipped.
void restore_field_values(cos::Document& doc, const std::vector<std::pair<std::string, cos::Object>>& values);

}  // namespace quillet::engine::detail
