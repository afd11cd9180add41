#include "form_walk.hpp"

#include <set>

#include "cos/text.hpp"

namespace quillet::engine::detail {
namespace {

struct Inherited {
  std::string name;
  std::string type;
  std::optional<uint32_t> flags;
  std::optional<cos::ObjectId> value_holder;
  std::optional<cos::Object> value;
};

struct Walker {
  const cos::Document& doc;
  std::vector<WalkedField> out;
  std::set<cos::ObjectId> visited;

  void visit(const cos::Object& node, Inherited inherited, size_t depth) {
    if (depth > kMaxFieldDepth || out.size() >= kMaxWalkedFields) return;
    std::optional<cos::ObjectId> id = node.as_reference();
    if (id && !visited.insert(*id).second) return;
    cos::ObjectRef resolved = doc.resolve(node);
    const cos::Dictionary* dict = resolved->dict_or_stream_dict();
    if (!dict) return;

    if (const cos::Object* t = dict->get("T")) {
      cos::ObjectRef title = doc.resolve(*t);
      if (const cos::String* s = title->as_string()) {
        std::string part = cos::decode_text_string(s->bytes);
        inherited.name = inherited.name.empty() ? part : inherited.name + "." + part;
      }
    }
    if (auto ft = dict->get_name("FT")) inherited.type = std::string(*ft);
    if (const cos::Object* ff = dict->get("Ff")) {
      if (auto n = doc.resolve(*ff)->as_integer()) inherited.flags = static_cast<uint32_t>(*n);
    }
    if (const cos::Object* v = dict->get("V")) {
      cos::ObjectRef value = doc.resolve(*v);
      if (!value->is_null()) {
        inherited.value = *value;
        inherited.value_holder = id;
      } else {
        inherited.value.reset();
        inherited.value_holder.reset();
      }
    }

    // Kids that carry a name are fields; the others are this field's widgets.
    bool has_child_fields = false;
    const cos::Array* kids = nullptr;
    cos::ObjectRef kids_holder;
    if (const cos::Object* k = dict->get("Kids")) {
      kids_holder = doc.resolve(*k);
      kids = kids_holder->as_array();
    }
    if (kids) {
      for (const cos::Object& kid : *kids) {
        cos::ObjectRef kr = doc.resolve(kid);
        const cos::Dictionary* kd = kr->dict_or_stream_dict();
        if (kd && kd->contains("T")) {
          has_child_fields = true;
          break;
        }
      }
    }
    if (has_child_fields) {
      for (const cos::Object& kid : *kids) visit(kid, inherited, depth + 1);
      return;
    }
    WalkedField field;
    field.full_name = inherited.name;
    field.type = inherited.type;
    field.flags = inherited.flags.value_or(0);
    field.id = id.value_or(cos::ObjectId{});
    field.indirect = id.has_value();
    field.value_holder = inherited.value_holder;
    field.value = std::move(inherited.value);
    out.push_back(std::move(field));
  }
};

}  // namespace

std::vector<WalkedField> walk_fields(const cos::Document& doc) {
  Walker walker{doc, {}, {}};
  const cos::Object* root = doc.trailer.get("Root");
  if (!root) return {};
  auto catalog = doc.resolve_dictionary(*root);
  if (!catalog) return {};
  const cos::Object* form_entry = catalog->get("AcroForm");
  if (!form_entry) return {};
  auto form = doc.resolve_dictionary(*form_entry);
  if (!form) return {};
  const cos::Object* fields_entry = form->get("Fields");
  if (!fields_entry) return {};
  cos::ObjectRef fields = doc.resolve(*fields_entry);
  const cos::Array* list = fields->as_array();
  if (!list) return {};
  for (const cos::Object& field : *list) walker.visit(field, Inherited{}, 0);
  return std::move(walker.out);
}

FieldKind field_kind(const WalkedField& field) {
  if (field.type == "Btn") {
    if (field.flags & kFieldPushButton) return FieldKind::PushButton;
    if (field.flags & kFieldRadio) return FieldKind::Radio;
    return FieldKind::CheckBox;
  }
  if (field.type == "Ch") return (field.flags & kFieldCombo) ? FieldKind::Combo : FieldKind::List;
  if (field.type == "Sig") return FieldKind::Signature;
  return FieldKind::Text;
}

bool is_password_field(const WalkedField& field) { return field.type == "Tx" && (field.flags & kFieldPassword) != 0; }

std::vector<std::string> value_texts(const cos::Object& value, const cos::Document& doc) {
  auto one = [&](const cos::Object& v) -> std::optional<std::string> {
    cos::ObjectRef r = doc.resolve(v);
    if (const cos::String* s = r->as_string()) return cos::decode_text_string(s->bytes);
    if (auto n = r->as_name()) return cos::lossy_utf8(*n);
    return std::nullopt;
  };
  std::vector<std::string> out;
  if (const cos::Array* items = value.as_array()) {
    for (const cos::Object& item : *items) {
      if (auto text = one(item)) out.push_back(std::move(*text));
    }
  } else if (auto text = one(value)) {
    out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace quillet::engine::detail
