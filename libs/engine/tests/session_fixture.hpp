#pragma once
// Small PDFs made in code for the session tests, an engine with sessions
// opened from them, and test performers for each kind of refresh.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "classic_pdf.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "engine/action.hpp"
#include "engine/session.hpp"
#include "pages/pages.hpp"
#include "performers.hpp"
#include "session_state.hpp"

namespace session_fixture {

using namespace quillet;

struct PdfRecipe {
  int pages = 2;
  std::optional<std::string> title = std::nullopt;
  // A text field "secret" with the Password flag and this value.
  std::optional<std::string> password_field = std::nullopt;
  // A text field "name" with this value.
  std::optional<std::string> text_field = std::nullopt;
  // A signature field whose value is a signature dictionary.
  bool signed_field = false;
  // Appended as a second revision (one changed Info object).
  bool second_revision = false;
};

// Objects numbered from 1, a classic cross-reference table.
inline std::string make_pdf(const PdfRecipe& recipe) {
  std::map<uint32_t, std::string> objects;
  uint32_t next = 1;
  const uint32_t catalog = next++;
  const uint32_t pages = next++;
  const uint32_t font = next++;
  std::vector<uint32_t> page_nums;
  for (int i = 0; i < recipe.pages; ++i) {
    const uint32_t page = next++;
    const uint32_t content = next++;
    page_nums.push_back(page);
    const std::string text = fmt::format("BT /F1 24 Tf 72 700 Td (Page {}) Tj ET 0 0 1 rg 72 72 200 100 re f", i + 1);
    objects[content] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text);
    objects[page] = fmt::format(
        "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /Resources << /Font << /F1 {} 0 R "
        ">> >> >>",
        pages, content, font);
  }
  objects[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  std::string kids;
  for (uint32_t p : page_nums) kids += fmt::format("{} 0 R ", p);
  objects[pages] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, recipe.pages);

  std::vector<uint32_t> fields;
  auto widget = [&](std::string body) {
    const uint32_t n = next++;
    objects[n] = fmt::format("<< /Type /Annot /Subtype /Widget /Rect [72 600 272 630] /P {} 0 R {} >>",
                             page_nums.front(), body);
    fields.push_back(n);
    return n;
  };
  auto hex = [](std::string_view s) {
    std::string out = "<";
    for (unsigned char c : s) out += fmt::format("{:02X}", c);
    return out + ">";
  };
  if (recipe.password_field) widget(fmt::format("/FT /Tx /T (secret) /Ff 8192 /V {}", hex(*recipe.password_field)));
  if (recipe.text_field) widget(fmt::format("/FT /Tx /T (name) /V {}", hex(*recipe.text_field)));
  if (recipe.signed_field) {
    const uint32_t sig = next++;
    objects[sig] = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <00> >>";
    widget(fmt::format("/FT /Sig /T (Signature1) /V {} 0 R", sig));
  }
  std::string catalog_body = fmt::format("<< /Type /Catalog /Pages {} 0 R", pages);
  if (!fields.empty()) {
    std::string list;
    for (uint32_t f : fields) list += fmt::format("{} 0 R ", f);
    catalog_body += fmt::format(" /AcroForm << /Fields [{}] >>", list);
  }
  objects[catalog] = catalog_body + " >>";
  const uint32_t info = next++;
  objects[info] = recipe.title ? fmt::format("<< /Title {} /Producer (fixture) >>", hex(*recipe.title))
                               : std::string("<< /Producer (fixture) >>");

  const std::string trailer = fmt::format("/Size {} /Root {} 0 R /Info {} 0 R", next, catalog, info);
  auto [out, xref] = classic_pdf::write(objects, next, trailer);
  if (recipe.second_revision) {
    const uint64_t at = out.size();
    out += fmt::format("{} 0 obj\n<< /Producer (fixture, revised) >>\nendobj\n", info);
    const uint64_t xref2 = out.size();
    out += fmt::format("xref\n{} 1\n{:010} 00000 n\r\n", info, at);
    out += fmt::format("trailer\n<< {} /Prev {} >>\nstartxref\n{}\n%%EOF\n", trailer, xref, xref2);
  }
  return out;
}

inline cos::SharedBytes shared(std::string bytes) { return std::make_shared<const cos::Bytes>(std::move(bytes)); }

// Opens bytes as a session; fails the test when it does not open.
inline uint64_t open_session(engine::Session& engine, cos::SharedBytes bytes,
                             std::optional<std::string> password = std::nullopt, std::string name = "doc.pdf") {
  std::optional<std::string_view> pw;
  if (password) pw = *password;
  auto id = engine.open(std::move(name), std::nullopt, std::move(bytes), pw);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message());
  return id.value_or(0);
}

// The mutable state behind a session, for what the query API does not show
// and for setting up states the interface cannot reach.
inline engine::SessionState& state_of(engine::Session& engine, uint64_t id) {
  engine::SessionState* state = engine::SessionAccess::state(engine, id);
  if (!state) throw std::logic_error("no such session");
  return *state;
}

// ---- test performers ----------------------------------------------------------

inline cos::Dictionary info_of(const cos::Document& doc) {
  if (const cos::Object* entry = doc.trailer.get("Info")) {
    if (auto dict = doc.resolve_dictionary(*entry)) return *dict;
  }
  return {};
}

// Sets an Info entry (a document-information step).
inline engine::Result<void> set_info(cos::Document& doc, const engine::Action& action, engine::ApplyContext&) {
  const auto& a = std::get<engine::Action::SetInfoField>(action.payload);
  cos::Dictionary info = info_of(doc);
  info.remove(a.key);
  if (!a.value.empty()) info.insert(a.key, cos::Object(cos::encode_text_string(a.value)));
  if (auto ref = doc.trailer.get_reference("Info")) {
    doc.set_object(ref->num, ref->gen, cos::Object(std::move(info)));
  } else {
    doc.trailer.insert("Info", cos::Object::reference(doc.add_dictionary(std::move(info)), 0));
  }
  return {};
}

// Adds a square annotation with contents to a page (a comment step).
inline engine::Result<void> add_comment(cos::Document& doc, const engine::Action& action, engine::ApplyContext&) {
  const auto& a = std::get<engine::Action::AddComment>(action.payload);
  auto pages = pages::page_list(doc);
  if (a.annot.page >= pages.size()) return engine::fail(engine::EngineError::annot("no such page"));
  cos::Dictionary annot;
  annot.insert("Type", cos::Object::name("Annot"));
  annot.insert("Subtype", cos::Object::name("Square"));
  annot.insert("Rect", cos::Object(cos::Array{cos::Object::integer(100), cos::Object::integer(100),
                                              cos::Object::integer(200), cos::Object::integer(200)}));
  annot.insert("Contents", cos::Object(cos::encode_text_string(a.annot.contents)));
  const uint32_t num = doc.add_dictionary(std::move(annot));
  const cos::ObjectId page = pages[a.annot.page].id;
  cos::Object object = *doc.get_object(page.num);
  cos::Dictionary* dict = object.as_dict();
  cos::Array annots;
  if (const cos::Object* old = dict->get("Annots")) {
    cos::ObjectRef held = doc.resolve(*old);
    if (const cos::Array* arr = held->as_array()) annots = *arr;
  }
  annots.push_back(cos::Object::reference(num, 0));
  dict->remove("Annots");
  dict->insert("Annots", cos::Object(std::move(annots)));
  doc.set_object(page.num, page.gen, std::move(object));
  return {};
}

// Sets the value of a text field by name (a form-filling step).
inline engine::Result<void> fill_field(cos::Document& doc, const engine::Action& action, engine::ApplyContext&) {
  const auto& a = std::get<engine::Action::FillField>(action.payload);
  const auto* text = std::get_if<engine::FieldValue::Text>(&a.value.value);
  for (uint32_t num : doc.object_numbers()) {
    cos::Object object = *doc.get_object(num);
    cos::Dictionary* dict = object.as_dict();
    if (!dict) continue;
    const cos::Object* t = dict->get("T");
    if (!t || !t->as_string() || cos::decode_text_string(t->as_string()->bytes) != a.field) continue;
    dict->remove("V");
    dict->insert("V", cos::Object(cos::encode_text_string(text ? text->text : "")));
    doc.set_object(num, doc.generation(num), std::move(object));
    return {};
  }
  return engine::fail(engine::EngineError::forms("no such field"));
}

// Appends a content stream to a page (a page-content step); page 99 removes
// the last page instead, which the checked reopen refuses.
inline engine::Result<void> edit_text(cos::Document& doc, const engine::Action& action, engine::ApplyContext&) {
  const auto& a = std::get<engine::Action::EditText>(action.payload);
  auto pages = pages::page_list(doc);
  if (a.page == 99) {
    auto root = doc.resolve_dictionary(*doc.trailer.get("Root"));
    const cos::ObjectId tree = *root->get_reference("Pages");
    cos::Object object = *doc.get_object(tree.num);
    cos::Dictionary* dict = object.as_dict();
    cos::Array kids = *doc.resolve(*dict->get("Kids"))->as_array();
    kids.pop_back();
    dict->remove("Kids");
    dict->insert("Kids", cos::Object(kids));
    dict->remove("Count");
    dict->insert("Count", cos::Object::integer(static_cast<int64_t>(kids.size())));
    doc.set_object(tree.num, tree.gen, std::move(object));
    return {};
  }
  if (a.page >= pages.size()) return engine::fail(engine::EngineError::edit("no such page"));
  const std::string ops = fmt::format("BT /F1 12 Tf 72 400 Td ({}) Tj ET", a.text);
  cos::Dictionary sd;
  sd.insert("Length", cos::Object::integer(static_cast<int64_t>(ops.size())));
  const uint32_t content = doc.add_object(cos::Object(cos::Stream(std::move(sd), cos::Bytes(ops))));
  const cos::ObjectId page = pages[a.page].id;
  cos::Object object = *doc.get_object(page.num);
  cos::Dictionary* dict = object.as_dict();
  cos::Array contents;
  if (const cos::Object* old = dict->get("Contents")) {
    if (old->is_reference()) contents.push_back(*old);
    cos::ObjectRef held = doc.resolve(*old);
    if (const cos::Array* arr = held->as_array()) contents = *arr;
  }
  contents.push_back(cos::Object::reference(content, 0));
  dict->remove("Contents");
  dict->insert("Contents", cos::Object(std::move(contents)));
  doc.set_object(page.num, page.gen, std::move(object));
  return {};
}

// Throws (an internal fault of a performer).
inline engine::Result<void> crash(cos::Document& doc, const engine::Action&, engine::ApplyContext&) {
  doc.add_dictionary(cos::Dictionary{});
  throw std::runtime_error("boom");
}

// Registers the test performers for the life of a test.
// The engine's own performer of a kind, none when it has none.
inline engine::Performer builtin_performer(engine::ActionKind kind) {
  for (const auto& entry : engine::detail::builtin_performers()) {
    if (entry.kind == kind) return entry.performer;
  }
  return nullptr;
}

class WithTestPerformers : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::register_performer(engine::ActionKind::SetInfoField, &set_info);
    engine::register_performer(engine::ActionKind::AddComment, &add_comment);
    engine::register_performer(engine::ActionKind::FillField, &fill_field);
    engine::register_performer(engine::ActionKind::EditText, &edit_text);
    engine::register_performer(engine::ActionKind::SanitizeDocument, &crash);
  }
  void TearDown() override {
    // The engine's own performers come back for the tests after these.
    for (auto kind : {engine::ActionKind::SetInfoField, engine::ActionKind::AddComment, engine::ActionKind::FillField,
                      engine::ActionKind::EditText, engine::ActionKind::SanitizeDocument}) {
      engine::register_performer(kind, builtin_performer(kind));
    }
  }
};

inline engine::Action info_action(std::string key, std::string value) {
  return engine::Action::SetInfoField{std::move(key), std::move(value)};
}
inline engine::Action comment_action(uint64_t page, std::string contents) {
  engine::Action::AddComment a;
  a.annot.page = page;
  a.annot.kind.tag = engine::AnnotTag::Rectangle;
  a.annot.contents = std::move(contents);
  return a;
}
inline engine::Action fill_action(std::string field, std::string value) {
  engine::Action::FillField a;
  a.field = std::move(field);
  a.value.value = engine::FieldValue::Text{std::move(value)};
  return a;
}
inline engine::Action edit_text_action(uint64_t page, std::string text) {
  engine::Action::EditText a;
  a.page = page;
  a.text = std::move(text);
  return a;
}
inline engine::Action protect_action(std::optional<std::string> open, std::optional<std::string> permissions,
                                     uint8_t encryption = 3) {
  engine::Action::ProtectWithPassword a;
  if (open) a.settings.open_password = crypt::SecretBytes(*open);
  if (permissions) a.settings.permissions_password = crypt::SecretBytes(*permissions);
  a.settings.encryption = encryption;
  return a;
}

}  // namespace session_fixture

#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace session_fixture {

// The bytes encrypted with AES-256 and the given passwords and permissions.
inline std::string encrypt_pdf(const std::string& bytes, std::string user, std::string owner, int32_t permissions) {
  auto doc = cos::Document::open(shared(bytes), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  EXPECT_TRUE(doc.has_value());
  crypt::NewEncryption request;
  for (size_t i = 0; i < request.seed.size(); ++i) request.seed[i] = static_cast<uint8_t>(i);
  request.user_password = crypt::SecretBytes(user);
  request.owner_password = crypt::SecretBytes(owner);
  request.permissions = permissions;
  request.kind = crypt::EncryptionKind::Aes256;
  EXPECT_TRUE(doc->set_encryption(request).has_value());
  auto out = doc->save_full(cos::SaveOptions{});
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

}  // namespace session_fixture
