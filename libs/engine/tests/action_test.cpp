#include "engine/action.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cos/document.hpp"
#include "cos/writer.hpp"

namespace quillet::engine {
namespace {

Action comment_of(AnnotTag tag) {
  Action::AddComment a;
  a.annot.kind.tag = tag;
  return Action(a);
}

Action batch_of(std::vector<Action> members) { return Action::Batch{"steps", std::move(members)}; }

// ---- edit kinds --------------------------------------------------------------

TEST(EditKindTest, KindsOfTheVocabulary) {
  const struct {
    Action action;
    EditKind kind;
  } cases[] = {
      {Action::RotatePages{{0}, 90}, EditKind::Other},
      {Action::SetInfoField{"Title", "x"}, EditKind::DocumentInfo},
      {Action::AddMeasurement{}, EditKind::Comments},
      {Action::SetMeasurementScale{}, EditKind::Other},
      {comment_of(AnnotTag::TextMarkup), EditKind::Comments},
      {comment_of(AnnotTag::FileAttachment), EditKind::Other},
      {Action::AddStamp{}, EditKind::Comments},
      {Action::ChangeNoteIcon{}, EditKind::Comments},
      {Action::FillField{}, EditKind::FormFilling},
      {Action::ClearForm{}, EditKind::FormFilling},
      {Action::AddField{}, EditKind::Other},
      {Action::SetFieldImage{}, EditKind::FormFilling},
      {Action::RunJavaScript{}, EditKind::FormFilling},
      {Action::RunFormScript{}, EditKind::Other},
      {Action::RecognizeText{}, EditKind::Other},
      {Action::EditParagraph{}, EditKind::PageContent},
      {Action::ResizeObjects{}, EditKind::PageContent},
      {Action::GroupPageContent{}, EditKind::Other},
      {Action::EditText{}, EditKind::PageContent},
      {Action::LoadDocumentFont{}, EditKind::Other},
      {Action::SetHeaderFooter{}, EditKind::PageContent},
      {Action::Paste{}, EditKind::PageContent},
      {Action::ApplyRedactions{}, EditKind::Other},
      {Action::AddLink{}, EditKind::Links},
      {Action::CreateLinks{}, EditKind::Links},
      {Action::ImportFormData{}, EditKind::Other},
      {Action::ProtectWithPassword{}, EditKind::Other},
      {batch_of({}), EditKind::Other},
      {batch_of({Action::FillField{}, Action::FillField{}}), EditKind::FormFilling},
      {batch_of({Action::FillField{}, Action::AddLink{}}), EditKind::Other},
      {batch_of({comment_of(AnnotTag::Note), Action::EditComment{}}), EditKind::Comments},
      {batch_of({comment_of(AnnotTag::Note), Action::AddLink{}}), EditKind::Other},
      {batch_of({batch_of({Action::AddLink{}}), Action::DeleteLink{}}), EditKind::Links},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action.edit_kind(), c.kind) << static_cast<int>(c.action.kind());
  }
}

// ---- permissions -------------------------------------------------------------

std::string refusal(const Action& action, uint32_t p) {
  auto checked = action.check_permission(Permissions{p, false});
  if (checked) return "";
  EXPECT_EQ(checked.error().kind(), EngineError::Kind::NotPermitted);
  return checked.error().text();
}

TEST(PermissionTest, EachClassByItsBits) {
  const struct {
    Action action;
    uint32_t allowed;  // a P that allows it
    uint32_t refused;  // a P that does not
    const char* phrase;
  } cases[] = {
      {Action::RotatePages{}, 1024, 0xFFFFFFFFu & ~(8u | 1024u), "page changes"},
      {Action::InsertBlankPage{}, 8, 32 | 256, "page changes"},
      {Action::NumberPages{}, 1024, 0, "page changes"},
      {Action::AddComment{}, 32, 256 | 8 | 1024, "comments"},
      {Action::ChangeNoteIcon{}, 32, 0, "comments"},
      {Action::FillField{}, 256, 8 | 1024, "filling in form fields"},
      {Action::RunFormScript{}, 32, 8, "filling in form fields"},
      {Action::SetInfoField{}, 8, 1024 | 32 | 256, "changes to the document"},
      {Action::AddField{}, 8, 256, "changes to the document"},
      {Action::RemoveStandardIdentification{}, 8, 0, "changes to the document"},
      {Action::FlattenFillAndSign{}, 8, 1024, "changes to the document"},
      {Action::ProtectWithPassword{}, 0xF3C, 0xF3C & ~2048u, "changing security"},
      {Action::RemoveSecurity{}, 0xFFFFFFFF, 0xFFFFFFFF & ~4u, "changing security"},
      {Action::SaveAsPdfA{}, 0xF3C, 0xF3C & ~2048u, "removing the encryption, which PDF/A forbids"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.action, c.allowed), "") << c.phrase;
    EXPECT_EQ(refusal(c.action, c.refused), c.phrase);
  }
}

TEST(PermissionTest, OwnerAccessAllowsEverything) {
  for (const Action& action : {Action(Action::SaveAsPdfA{}), Action(Action::RemoveSecurity{}),
                               Action(Action::AddComment{}), batch_of({Action::SetInfoField{}})}) {
    EXPECT_TRUE(action.check_permission(Permissions{0, true}));
  }
}

TEST(PermissionTest, MessageOffersTheOwnerPassword) {
  auto checked = Action(Action::RemoveSecurity{}).check_permission(Permissions{0xFFFFF0C0, false});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(),
            "the document's security settings don't allow changing security; open it with the owner password to "
            "make this change");
}

TEST(PermissionTest, BatchIsRefusedByItsFirstRefusedMember) {
  EXPECT_EQ(refusal(batch_of({}), 0), "");
  EXPECT_EQ(refusal(batch_of({Action::RotatePages{}, Action::AddComment{}, Action::SetInfoField{}}), 1024), "comments");
  EXPECT_EQ(refusal(batch_of({Action::RotatePages{}, batch_of({Action::SetInfoField{}})}), 1024),
            "changes to the document");
}

TEST(PermissionTest, ClassesCoverEveryKind) {
  int counts[7] = {};
  for (size_t k = 0; k < kActionKindCount; ++k) ++counts[static_cast<int>(permission_class(ActionKind(k)))];
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::PageChanges)], 11 + 10);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::Comments)], 19);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::FormFilling)], 5);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::DocumentChanges)], 1 + 2 + 15 + 1 + 33);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::Security)], 2);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::PdfaConversion)], 1);
  EXPECT_EQ(counts[static_cast<int>(PermissionClass::Batch)], 1);
}

TEST(ActionTest, ScriptHostIsNeededForScriptsAlsoInsideBatches) {
  EXPECT_TRUE(Action(Action::FillField{}).needs_script_host());
  EXPECT_TRUE(Action(Action::SetCalculationOrder{}).needs_script_host());
  EXPECT_FALSE(Action(Action::ClearForm{}).needs_script_host());
  EXPECT_TRUE(batch_of({Action::ClearForm{}, batch_of({Action::RunJavaScript{}})}).needs_script_host());
  EXPECT_FALSE(batch_of({Action::ClearForm{}}).needs_script_host());
}

// ---- dispatch ----------------------------------------------------------------

int g_cleared = 0;
Result<void> count_clear(cos::Document&, const Action&, ApplyContext&) {
  ++g_cleared;
  return {};
}
Result<void> fail_delete(cos::Document&, const Action& action, ApplyContext&) {
  return fail(EngineError::forms(std::get<Action::DeleteField>(action.payload).field + " is locked"));
}

struct Registered {
  ActionKind kind;
  Registered(ActionKind k, Performer p) : kind(k) { register_performer(k, p); }
  ~Registered() { register_performer(kind, nullptr); }
};

TEST(DispatchTest, KindsWithoutPerformerAreRefusedNotSkipped) {
  EXPECT_TRUE(action_available(ActionKind::ProtectWithPassword));
  EXPECT_TRUE(action_available(ActionKind::RemoveSecurity));
  EXPECT_TRUE(action_available(ActionKind::Batch));
  EXPECT_FALSE(action_available(ActionKind::AutoTagText));

  cos::Document doc;
  ApplyContext context;
  auto applied = Action(Action::AutoTagText{}).apply(doc, context);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), EngineError::Kind::Message);
  EXPECT_EQ(applied.error().message(), "Automatically tag text is not available yet");
  EXPECT_FALSE(Action(Action::AutoTagText{}).available());
}

TEST(DispatchTest, BatchWithAnUnavailableMemberRunsNothing) {
  Registered clear(ActionKind::ClearForm, &count_clear);
  g_cleared = 0;
  cos::Document doc;
  ApplyContext context;
  const Action batch = batch_of({Action::ClearForm{}, batch_of({Action::TagFormFields{}})});
  EXPECT_FALSE(batch.available());
  auto applied = batch.apply(doc, context);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "Tag form fields is not available yet");
  EXPECT_EQ(g_cleared, 0);
}

TEST(DispatchTest, BatchRunsMembersInOrderAndStopsAtTheFirstFailure) {
  Registered clear(ActionKind::ClearForm, &count_clear);
  Registered del(ActionKind::DeleteField, &fail_delete);
  g_cleared = 0;
  cos::Document doc;
  ApplyContext context;
  EXPECT_TRUE(batch_of({}).apply(doc, context));
  EXPECT_TRUE(batch_of({Action::ClearForm{}, batch_of({Action::ClearForm{}})}).apply(doc, context));
  EXPECT_EQ(g_cleared, 2);

  g_cleared = 0;
  auto applied = batch_of({Action::ClearForm{}, Action::ClearForm{}, Action::DeleteField{"Total"}, Action::ClearForm{}})
                     .apply(doc, context);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), EngineError::forms("Total is locked"));
  EXPECT_EQ(g_cleared, 2);
}

TEST(DispatchTest, RegisteringReplacesAndRemoves) {
  register_performer(ActionKind::AutoTagText, &count_clear);
  EXPECT_TRUE(action_available(ActionKind::AutoTagText));
  register_performer(ActionKind::AutoTagText, nullptr);
  EXPECT_FALSE(action_available(ActionKind::AutoTagText));
}

// ---- context services ------------------------------------------------------------

TEST(CommentStampTest, KnownNamesAndCounter) {
  ApplyContext context;
  const CommentStamp first = comment_stamp(context);
  EXPECT_EQ(first.name, "e220a839-7b1d-4daf-ae78-9e6aa1b965f4");
  EXPECT_EQ(context.draw_count, 2u);
  EXPECT_FALSE(first.author);
  context.default_author = "Ana";
  const CommentStamp second = comment_stamp(context);
  EXPECT_EQ(second.name, "06c45d18-8009-454f-b88b-b8a8724c81ec");
  EXPECT_EQ(second.author, "Ana");
  EXPECT_EQ(context.draw_count, 4u);
}

TEST(CommentStampTest, VersionFourVariantOneAndDistinct) {
  ApplyContext context;
  context.id_seed = 0x123456789ABCDEF0ULL;
  context.draw_count = 7;
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    const std::string name = comment_stamp(context).name;
    ASSERT_EQ(name.size(), 36u);
    EXPECT_EQ(name[14], '4');
    EXPECT_NE(std::string("89ab").find(name[19]), std::string::npos) << name;
    EXPECT_NE(name, previous);
    previous = name;
  }
  EXPECT_EQ(context.draw_count, 107u);
}

TEST(RandomBytesTest, AdvancesByFourAndDiffers) {
  ApplyContext context;
  const auto a = random_bytes(context);
  const auto b = random_bytes(context);
  EXPECT_EQ(context.draw_count, 8u);
  EXPECT_NE(a, b);
}

TEST(RotationTest, TurnsAboutTheCentre) {
  const Rect box{10, 20, 30, 60};
  for (double angle : {90.0, 450.0, -270.0}) {
    auto m = rotation_about_box(box, angle);
    ASSERT_TRUE(m);
    const auto& [a, b, c, d, e, f] = *m;
    EXPECT_NEAR(a, 0, 1e-12);
    EXPECT_NEAR(b, -1, 1e-12);
    EXPECT_NEAR(c, 1, 1e-12);
    // The centre stays where it is.
    EXPECT_NEAR(a * 20 + c * 40 + e, 20, 1e-9);
    EXPECT_NEAR(b * 20 + d * 40 + f, 40, 1e-9);
  }
  EXPECT_FALSE(rotation_about_box(box, std::nan("")));
  EXPECT_FALSE(rotation_about_box(box, INFINITY));
}

TEST(SourcePrefixTest, FileStemOrWholeName) {
  const struct {
    const char* name;
    const char* prefix;
  } cases[] = {
      {"report.final.pdf", "report.final"}, {".pdf", ".pdf"},  {"report", "report"}, {"C:\\docs\\a.pdf", "a"},
      {"/tmp/x.tar.gz", "x.tar"},           {"scan.", "scan"}, {"..", ".."},         {"", ""},
      {"caf\xe9.pdf", "caf\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_name_prefix(c.name), c.prefix) << c.name;
}

// ---- protection settings ---------------------------------------------------------

ProtectionSettings settings(std::optional<std::string> open, std::optional<std::string> permissions,
                            uint8_t encryption = 3) {
  ProtectionSettings s;
  if (open) s.open_password = crypt::SecretBytes(*open);
  if (permissions) s.permissions_password = crypt::SecretBytes(*permissions);
  s.encryption = encryption;
  return s;
}

TEST(ProtectionTest, PasswordChecks) {
  const std::string forty_a = "0123456789012345678901234567890123456789";
  const std::string forty_b = "01234567890123456789012345678901ABCDEFGH";
  const struct {
    ProtectionSettings settings;
    const char* message;
  } cases[] = {
      {settings(std::nullopt, std::nullopt), "enter a password to open the document, a permissions password, or both"},
      {settings("same", "same"), "the open password and the permissions password must be different"},
      {settings("", ""), "the open password and the permissions password must be different"},
      {settings("", std::nullopt), "passwords can't be empty"},
      {settings("open", ""), "passwords can't be empty"},
      {settings(std::nullopt, "caf\u00e9", 2),
       "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"},
      {settings("tab\there", std::nullopt, 0),
       "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"},
      {settings("\u00ad\u00ad", std::nullopt, 3),
       "passwords can't be empty or made only of characters that passwords ignore, such as soft hyphens"},
      {settings(forty_a, forty_b, 1),
       "the open password and the permissions password must be different (PDF readers treat these two as the "
       "same password)"},
      {settings(std::nullopt, "caf\u00e9", 3), nullptr},
      {settings("open", "owner", 0), nullptr},
  };
  for (const auto& c : cases) {
    auto checked = check_protection(c.settings);
    if (!c.message) {
      EXPECT_TRUE(checked) << checked.error().message();
      continue;
    }
    ASSERT_FALSE(checked) << c.message;
    EXPECT_EQ(checked.error().kind(), EngineError::Kind::Security);
    EXPECT_EQ(checked.error().message(), c.message);
  }
}

TEST(ProtectionTest, PermissionBits) {
  ProtectionSettings s = settings(std::nullopt, "owner");
  s.printing = 2;
  s.changes = 3;
  s.allow_copying = 1;
  s.allow_screen_readers = 1;
  EXPECT_EQ(permission_bits(s), 2868);
  s.printing = 1;
  s.changes = 1;
  s.allow_copying = 0;
  s.allow_screen_readers = 0;
  EXPECT_EQ(permission_bits(s), 4 | 1024);
  s.printing = 0;
  s.changes = 4;
  EXPECT_EQ(permission_bits(s), 296);
  s.changes = 2;
  EXPECT_EQ(permission_bits(s), 256);
  s.changes = 0;
  EXPECT_EQ(permission_bits(s), 0);
  ProtectionSettings open_only = settings("open", std::nullopt);
  open_only.printing = 0;
  open_only.changes = 0;
  EXPECT_EQ(permission_bits(open_only), -1);
}

// ---- protecting and removing protection ----------------------------------------

cos::SharedBytes saved(const cos::Document& doc) {
  auto bytes = doc.save_full(cos::SaveOptions{});
  EXPECT_TRUE(bytes) << bytes.error().message();
  return std::make_shared<const std::string>(bytes ? *bytes : std::string());
}

cos::Result<cos::Document> reopen(const cos::SharedBytes& file, std::optional<std::string> password) {
  return cos::Document::open(
      file, password ? cos::OpenCredentials::password(crypt::SecretBytes(*password)) : cos::OpenCredentials::none(),
      cos::kFullDecodeLimit);
}

// A document protected with an open password "user" and the permissions
// password "owner", allowing only low-resolution printing.
cos::SharedBytes restricted_file() {
  cos::Document doc;
  ApplyContext context;
  ProtectionSettings s = settings("user", "owner", 3);
  s.printing = 1;
  s.changes = 0;
  s.allow_copying = 0;
  s.allow_screen_readers = 0;
  auto applied = Action(Action::ProtectWithPassword{s}).apply(doc, context);
  EXPECT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(context.draw_count, 8u);
  return saved(doc);
}

TEST(SecurityActionTest, ProtectWithOpenPasswordOnlyGrantsEverything) {
  cos::Document doc;
  ApplyContext context;
  for (uint8_t kind : {uint8_t{1}, uint8_t{3}}) {
    cos::Document copy = doc.clone();
    ASSERT_TRUE(Action(Action::ProtectWithPassword{settings("secret", std::nullopt, kind)}).apply(copy, context));
    const cos::SharedBytes file = saved(copy);
    auto locked = reopen(file, std::nullopt);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind(), cos::Error::Kind::PasswordRequired);
    auto opened = reopen(file, "secret");
    ASSERT_TRUE(opened) << opened.error().message();
    auto permissions = document_permissions(*opened);
    ASSERT_TRUE(permissions);
    EXPECT_EQ(permissions->p & kSecurityPermissionMask, kSecurityPermissionMask);
    EXPECT_TRUE(Action(Action::SaveAsPdfA{}).check_permission(*permissions));
  }
}

TEST(SecurityActionTest, RestrictedFileKeepsItsRestrictionsWithTheUserPassword) {
  const cos::SharedBytes file = restricted_file();
  auto as_user = reopen(file, "user");
  ASSERT_TRUE(as_user) << as_user.error().message();
  auto permissions = document_permissions(*as_user);
  ASSERT_TRUE(permissions);
  EXPECT_FALSE(permissions->owner);

  // Even when the caller skips the permission check, the performer refuses.
  for (const Action& action :
       {Action(Action::RemoveSecurity{}), Action(Action::ProtectWithPassword{settings("new", "other")}),
        batch_of({Action::RemoveSecurity{}})}) {
    cos::Document copy = as_user->clone();
    ApplyContext context;
    auto applied = action.apply(copy, context);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), EngineError::not_permitted("changing security"));
    EXPECT_FALSE(copy.security_changed);
    EXPECT_TRUE(copy.trailer.get("Encrypt"));
  }
}

TEST(SecurityActionTest, OwnerRemovesSecurity) {
  const cos::SharedBytes file = restricted_file();
  auto as_owner = reopen(file, "owner");
  ASSERT_TRUE(as_owner) << as_owner.error().message();
  ApplyContext context;
  ASSERT_TRUE(Action(Action::RemoveSecurity{}).apply(*as_owner, context));
  EXPECT_TRUE(as_owner->security_changed);

  // Removing it a second time: there is nothing left to remove.
  auto again = Action(Action::RemoveSecurity{}).apply(*as_owner, context);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), EngineError::security("the document isn't protected"));

  auto plain = reopen(saved(*as_owner), std::nullopt);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_FALSE(plain->security);
}

TEST(SecurityActionTest, RemovingFromAnUnprotectedDocumentFails) {
  cos::Document doc;
  ApplyContext context;
  auto applied = Action(Action::RemoveSecurity{}).apply(doc, context);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "the document isn't protected");
}

TEST(SecurityActionTest, RejectedSettingsChangeNothing) {
  cos::Document doc;
  ApplyContext context;
  auto applied = Action(Action::ProtectWithPassword{settings(std::nullopt, std::nullopt)}).apply(doc, context);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "enter a password to open the document, a permissions password, or both");
  EXPECT_FALSE(doc.security_changed);
  EXPECT_EQ(context.draw_count, 0u);
}

}  // namespace
}  // namespace quillet::engine
