// The questions the interface asks the engine while it paints: permission
// answers and the security summary of a session, repair notes, redaction
// marks and comment names, the tool groups, command requirements, undo and
// redo titles, the engine's clock and the recognition defaults.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "crypt/security.hpp"
#include "engine/document_queries.hpp"
#include "engine/interface_queries.hpp"
#include "engine/permissions.hpp"
#include "engine/session.hpp"
#include "session_fixture.hpp"
#include "session_internal.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

// P values as the security handler stores them: the eight permission bits
// asked for, the reserved bits set.
int32_t stored_p(uint32_t bits) { return static_cast<int32_t>((bits & 0xF3C) | 0xFFFFF0C0u); }

constexpr uint32_t kAllBits = kSecurityPermissionMask;

class QueriesTest : public WithTestPerformers {
 protected:
  // An AES-256 file with passwords "user" and "owner" and these permission bits.
  uint64_t open_encrypted(uint32_t bits, std::string_view password, const PdfRecipe& recipe = {}) {
    return open_session(engine, shared(encrypt_pdf(make_pdf(recipe), "user", "owner", stored_p(bits))),
                        std::string(password));
  }
  uint64_t open_plain(const PdfRecipe& recipe = {}) { return open_session(engine, shared(make_pdf(recipe))); }
  // The state the engine reaches once the security was removed in this
  // session and nothing will be written with (the unlock needed on the way
  // is left out, so the opening handler's restrictions are still there).
  void mark_security_removed(uint64_t id) {
    cos::Document& doc = state_of(engine, id).editable->document;
    doc.security_changed = true;
    doc.save_security = nullptr;
  }
  void make_read_only(uint64_t id) {
    state_of(engine, id).editable.reset();
    state_of(engine, id).read_only_reason = "syntax error at byte 9: x";
  }
  const DocumentSession& s(uint64_t id) { return *engine.find(id); }
  Session engine;
};

// ---- the shared permission rule ------------------------------------------------------

TEST(Permits, EachNeedReadsItsBitsAndOwnerAccessAllowsAll) {
  using N = PermissionNeed;
  struct Case {
    N need;
    uint32_t p;
    bool allowed;
  };
  const Case cases[] = {
      {N::Print, kPermitPrint, true},
      {N::Print, kAllBits & ~kPermitPrint, false},
      {N::Modify, kPermitModify, true},
      {N::Modify, kAllBits & ~kPermitModify, false},
      {N::Copy, kPermitCopy, true},
      {N::Copy, kAllBits & ~kPermitCopy, false},
      {N::Annotate, kPermitAnnotate, true},
      {N::Annotate, kPermitFillForms, false},
      // Either bit is enough for page changes and for filling.
      {N::PageChanges, kPermitAssemble, true},
      {N::PageChanges, kPermitModify, true},
      {N::PageChanges, kAllBits & ~(kPermitAssemble | kPermitModify), false},
      {N::FormFilling, kPermitFillForms, true},
      {N::FormFilling, kPermitAnnotate, true},
      {N::FormFilling, kAllBits & ~(kPermitAnnotate | kPermitFillForms), false},
      // Everything: every one of the eight bits, whatever the others say.
      {N::Everything, kAllBits, true},
      {N::Everything, 0xFFFFFFFF & ~kPermitPrintHighQuality, false},
      {N::Everything, 0xFFFFFFFF & ~kPermitAccessibility, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "need " << int(c.need) << ", P " << std::hex << c.p);
    EXPECT_EQ(permits(Permissions{c.p, false}, c.need), c.allowed);
    EXPECT_TRUE(permits(Permissions{0, true}, c.need));
  }
}

// ---- permission queries and the security summary ---------------------------------------

struct Answers {
  bool has_restrictions, allows_all, modify, comment, pages, copy;
};

Answers answers_of(const DocumentSession& s) {
  return {s.has_restrictions(), s.allows_all_changes(), s.can_modify(),
          s.can_comment(),      s.can_change_pages(),   s.check_copy_permission().has_value()};
}

void expect_answers(const DocumentSession& s, const Answers& want) {
  const Answers got = answers_of(s);
  EXPECT_EQ(got.has_restrictions, want.has_restrictions);
  EXPECT_EQ(got.allows_all, want.allows_all);
  EXPECT_EQ(got.modify, want.modify);
  EXPECT_EQ(got.comment, want.comment);
  EXPECT_EQ(got.pages, want.pages);
  EXPECT_EQ(got.copy, want.copy);
}

constexpr Answers kUnrestricted{false, true, true, true, true, true};

TEST_F(QueriesTest, PermissionAnswersFollowTheOpeningSecurity) {
  struct Case {
    const char* name;
    std::optional<uint32_t> bits;  // none: not encrypted
    const char* password;
    Answers want;
  };
  const Case cases[] = {
      {"not encrypted", std::nullopt, "", kUnrestricted},
      {"all bits, user password", kAllBits, "user", kUnrestricted},
      {"copying cleared", kAllBits & ~kPermitCopy, "user", {true, false, true, true, true, false}},
      {"modify cleared, assemble set", kAllBits & ~kPermitModify, "user", {true, false, false, true, true, true}},
      {"assemble cleared, modify set", kAllBits & ~kPermitAssemble, "user", {true, false, true, true, true, true}},
      {"printing only", kPermitPrint, "user", {true, false, false, false, false, false}},
      {"printing only, owner password", kPermitPrint, "owner", kUnrestricted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t id = c.bits ? open_encrypted(*c.bits, c.password) : open_plain();
    expect_answers(s(id), c.want);
  }
}

TEST_F(QueriesTest, CopyRefusalNamesCopyingInTheNotPermittedSentence) {
  const uint64_t id = open_encrypted(kAllBits & ~kPermitCopy, "user");
  auto refused = s(id).check_copy_permission();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::not_permitted("copying text and images"));
  EXPECT_EQ(refused.error().message(),
            "the document's security settings don't allow copying text and images; open it with the owner password "
            "to make this change");
}

TEST_F(QueriesTest, WithoutAnEditableDocumentEveryAnswerIsNeutral) {
  const uint64_t id = open_encrypted(kPermitPrint, "user");
  make_read_only(id);
  expect_answers(s(id), {false, false, false, false, false, true});
  EXPECT_FALSE(s(id).security_summary());
  EXPECT_TRUE(s(id).repair_log().empty());
}

TEST_F(QueriesTest, RemovedSecurityLiftsEveryRestrictionAndLeavesNothingToDescribe) {
  // Printing only, opened with the user password: restricted until removed.
  const uint64_t id = open_encrypted(kPermitPrint, "user");
  ASSERT_TRUE(s(id).has_restrictions());
  mark_security_removed(id);
  expect_answers(s(id), kUnrestricted);
  EXPECT_FALSE(s(id).security_summary());

  // The way a person gets there: unlock, then remove the security.
  const uint64_t other = open_encrypted(kPermitPrint, "user");
  ASSERT_TRUE(engine.unlock(other, "owner"));
  ASSERT_TRUE(engine.apply_action(other, Action::RemoveSecurity{}));
  expect_answers(s(other), kUnrestricted);
  EXPECT_FALSE(s(other).security_summary());
}

TEST_F(QueriesTest, SummaryDescribesTheSecurityAsOpened) {
  const uint64_t user = open_encrypted(kAllBits & ~kPermitCopy, "user");
  const auto summary = s(user).security_summary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (SecuritySummary{kCipherAes256, static_cast<uint32_t>(stored_p(kAllBits & ~kPermitCopy)), false,
                                       false, false}));

  const uint64_t owner = open_encrypted(kAllBits & ~kPermitCopy, "owner");
  const auto full = s(owner).security_summary();
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->full_rights);
  EXPECT_TRUE(full->unrestricted);
  EXPECT_FALSE(full->pending);

  EXPECT_FALSE(s(open_plain()).security_summary());
}

TEST_F(QueriesTest, NewProtectionIsPendingAndRestrictsNothingYet) {
  struct Case {
    uint8_t encryption;
    std::string_view cipher;
  };
  const Case cases[] = {
      {0, kCipherRc4_40},
      {1, kCipherRc4_128},
      {2, kCipherAes128},
      {3, kCipherAes256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    const uint64_t id = open_plain();
    Action protect = protect_action("open", "perm", c.encryption);
    auto& settings = std::get<Action::ProtectWithPassword>(protect.payload).settings;
    settings.allow_copying = 0;
    const int32_t p = permission_bits(settings);
    ASSERT_TRUE(engine.apply_action(id, std::move(protect)));
    const auto summary = s(id).security_summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->cipher, c.cipher);
    EXPECT_EQ(summary->permissions & kAllBits, static_cast<uint32_t>(p) & kAllBits);
    EXPECT_EQ(summary->permissions & kPermitCopy, 0u);
    EXPECT_TRUE(summary->pending);
    EXPECT_FALSE(summary->full_rights);
    EXPECT_FALSE(summary->unrestricted);
    // The file as opened was not encrypted: nothing is restricted before the save.
    expect_answers(s(id), kUnrestricted);
  }
}

// Handlers that new protection never makes, put in place of the session's
// reading handler.
TEST_F(QueriesTest, CipherTextFollowsVersionLengthAndStreamFilter) {
  using crypt::CryptMethod;
  struct Case {
    int64_t v, length;
    const char* stm_f;
    std::vector<crypt::CryptFilter> filters;
    std::string_view cipher;
  };
  const Case cases[] = {
      {1, 40, "", {}, kCipherRc4_40},
      {2, 40, "", {}, kCipherRc4_40},
      {2, 48, "", {}, kCipherRc4_128},
      {3, 128, "", {}, kCipherRc4_128},
      // From version 4 the stream filter decides, whatever the length.
      {4, 40, "StdCF", {{"StdCF", CryptMethod::Rc4}}, kCipherRc4_128},
      {4, 128, "StdCF", {{"StdCF", CryptMethod::AesV2}}, kCipherAes128},
      {5, 256, "StdCF", {{"StdCF", CryptMethod::AesV3}}, kCipherAes256},
      {4, 128, "StdCF", {{"StdCF", CryptMethod::None}}, kCipherAttachmentsOnly},
      {4, 128, "Identity", {{"StdCF", CryptMethod::AesV2}}, kCipherAttachmentsOnly},
      {4, 128, "Other", {{"StdCF", CryptMethod::AesV2}}, kCipherAttachmentsOnly},
      {5, 256, "StdCF", {}, kCipherAttachmentsOnly},
  };
  const uint64_t id = open_encrypted(kAllBits, "owner");
  cos::Document& doc = state_of(engine, id).editable->document;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "V " << c.v << ", Length " << c.length << ", StmF " << c.stm_f);
    crypt::EncryptDict dict;
    dict.v = c.v;
    dict.r = c.v >= 5 ? 6 : (c.v == 4 ? 4 : 3);
    dict.length = c.length;
    dict.stm_f = c.stm_f;
    dict.crypt_filters = c.filters;
    dict.p = -4;
    doc.security = std::make_shared<const crypt::SecurityHandler>(
        crypt::SecurityHandler::build(dict, crypt::SecretBytes(std::string(32, 'k')), false, std::nullopt));
    const auto summary = s(id).security_summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->cipher, c.cipher);
  }
}

// ---- repairs, redaction marks and comment names ------------------------------------------

TEST_F(QueriesTest, RepairLogCopiesTheDocumentsNotesOldestFirst) {
  EXPECT_TRUE(s(open_plain()).repair_log().empty());

  // The cross-reference offset points nowhere: the document is rebuilt.
  std::string damaged = make_pdf({});
  const size_t at = damaged.rfind("startxref\n");
  damaged = damaged.substr(0, at) + "startxref\n999999\n%%EOF\n";
  const uint64_t id = open_session(engine, shared(damaged));
  const cos::Document& doc = state_of(engine, id).editable->document;
  ASSERT_TRUE(doc.repairs);
  ASSERT_FALSE(doc.repairs->empty());
  EXPECT_EQ(s(id).repair_log(), *doc.repairs);
}

TEST_F(QueriesTest, RedactionMarksAreTheCommentsWhoseSubtypeIsExactlyRedact) {
  const uint64_t id = open_plain();
  EXPECT_EQ(s(id).redaction_mark_count(), 0u);
  auto& comments = state_of(engine, id).report.comments;
  for (const char* subtype : {"Redact", "Square", "redact", "Redact", "RedactX"}) {
    inspect::CommentInfo c;
    c.subtype = subtype;
    comments.push_back(c);
  }
  EXPECT_EQ(s(id).redaction_mark_count(), 2u);
}

TEST(CommentNames, IntentDecidesFirstThenTheSubtype) {
  struct Case {
    const char* subtype;
    std::optional<std::string> intent;
    const char* name;
  };
  const Case cases[] = {
      {"Polygon", "PolygonCloud", "Cloud"},
      {"Polygon", std::nullopt, "Polygon"},
      {"FreeText", "FreeTextCallout", "Callout"},
      {"FreeText", "FreeTextTypewriter", "Typewriter"},
      {"FreeText", "FreeTextOther", "Text Box"},
      // An intent names the comment even on another subtype.
      {"Square", "PolygonCloud", "Cloud"},
      {"Text", std::nullopt, "Sticky Note"},
      {"Square", std::nullopt, "Rectangle"},
      {"Circle", std::nullopt, "Oval"},
      {"PolyLine", std::nullopt, "Polygonal Line"},
      {"StrikeOut", std::nullopt, "Strikethrough"},
      {"Caret", std::nullopt, "Inserted Text"},
      {"Ink", std::nullopt, "Pencil"},
      {"FileAttachment", std::nullopt, "File Attachment"},
      {"Redact", std::nullopt, "Redaction"},
      // Anything else keeps its own name; names are compared case-sensitively.
      {"Widget", std::nullopt, "Widget"},
      {"text", std::nullopt, "text"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    inspect::CommentInfo comment;
    comment.subtype = c.subtype;
    comment.intent = c.intent;
    EXPECT_EQ(comment_type_name(comment), c.name) << c.subtype << " / " << c.intent.value_or("-");
  }
}

// ---- tool groups -------------------------------------------------------------------------

TEST(ToolGroups, AreFoundByTheirExactId) {
  const ToolGroup* fill = tool_group_by_id("fill_sign");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->title, "Fill & Sign");
  for (const char* absent : {"Fill_Sign", "FILL_SIGN", "fill-sign", "fill_sign ", "fill", "", "print-production"}) {
    EXPECT_EQ(tool_group_by_id(absent), nullptr) << absent;
  }
  EXPECT_NE(tool_group_by_id("print_production"), nullptr);
}

TEST(ToolGroups, TableKeepsItsOrderAndShape) {
  const std::vector<std::string_view> order = {
      "export",       "fill_sign",  "edit",    "create",        "combine",
      "organize",     "comment",    "scan",    "protect",       "redact",
      "compress",     "form",       "stamp",   "certificate",   "print_production",
      "measure",      "compare",    "actions", "accessibility", "standards",
      "search_index", "javascript", "ai"};
  const auto groups = tool_groups();
  ASSERT_EQ(groups.size(), kToolGroupCount);
  size_t tools = 0;
  const std::regex planned_code("M[0-9]+");
  for (size_t i = 0; i < groups.size(); ++i) {
    const ToolGroup& g = groups[i];
    SCOPED_TRACE(g.id);
    EXPECT_EQ(g.id, order[i]);
    EXPECT_EQ(tool_group_by_id(g.id), &g);
    EXPECT_FALSE(g.sections.empty());
    EXPECT_LE(g.accent, 0xFFFFFFu);
    for (const ToolSection& section : g.sections) {
      EXPECT_FALSE(section.title.empty());
      EXPECT_FALSE(section.tools.empty());
      for (const ToolEntry& t : section.tools) {
        ++tools;
        EXPECT_FALSE(t.label.empty());
        EXPECT_FALSE(t.icon.empty());
        EXPECT_NE(t.command.find('.'), std::string_view::npos) << t.command;
        if (t.availability.kind == Availability::Kind::Planned) {
          EXPECT_TRUE(std::regex_match(std::string(t.availability.text), planned_code)) << t.command;
        }
        if (t.availability.kind == Availability::Kind::Ready) EXPECT_TRUE(t.availability.text.empty());
      }
    }
  }
  EXPECT_EQ(tools, 152u);
}

TEST(ToolGroups, GroupAvailabilityIsTheGroupsOwn) {
  const ToolGroup& edit = *tool_group_by_id("edit");
  EXPECT_EQ(edit.availability, (Availability{Availability::Kind::Planned, "M7"}));
  EXPECT_EQ(edit.accent, 0x8F3BD6u);
  ASSERT_EQ(edit.sections.size(), 2u);
  EXPECT_EQ(edit.sections[0].title, "Modify page");
  EXPECT_EQ(edit.sections[1].title, "Add content");
  // Its tools are ready; three of them offer their update and remove commands.
  size_t with_related = 0;
  for (const ToolSection& section : edit.sections) {
    for (const ToolEntry& t : section.tools) {
      EXPECT_EQ(t.availability.kind, Availability::Kind::Ready) << t.command;
      if (t.related.empty()) continue;
      ++with_related;
      const std::string base(t.command);
      EXPECT_EQ(t.related, (std::vector<std::string_view>{base, base + ".update", base + ".remove"}));
    }
  }
  EXPECT_EQ(with_related, 3u);

  const ToolGroup& protect = *tool_group_by_id("protect");
  EXPECT_EQ(protect.availability, (Availability{Availability::Kind::Planned, "M8"}));
  EXPECT_EQ(protect.sections[1].tools[0].command, "protect.certificate");
  EXPECT_EQ(protect.sections[1].tools[0].availability, (Availability{Availability::Kind::Planned, "M8"}));

  const ToolGroup& ai = *tool_group_by_id("ai");
  EXPECT_EQ(ai.availability, (Availability{Availability::Kind::Optional, "Optional"}));
  EXPECT_EQ(ai.sections[0].title, "Bring your own model (off by default)");

  const ToolEntry& cloud = tool_group_by_id("comment")->sections[1].tools[5];
  EXPECT_EQ(cloud.command, "comment.cloud");
  EXPECT_EQ(cloud.availability, (Availability{Availability::Kind::Planned, "M5"}));
  // The stamp group offers the comment group's stamp command, ready there.
  const ToolEntry& stamp = tool_group_by_id("stamp")->sections[0].tools[0];
  EXPECT_EQ(stamp.command, "comment.stamp");
  EXPECT_EQ(stamp.label, "Stamp palette");
  EXPECT_EQ(stamp.availability.kind, Availability::Kind::Ready);
}

// ---- command requirements ------------------------------------------------------------------

TEST_F(QueriesTest, RequirementsOverSessionsOfEveryKind) {
  using R = CommandRequirement;
  // The sessions: an editable plain file with a form field, a comment, a
  // redaction mark and one undoable step; a read-only one; one opened with
  // the user password that allows printing only; the same once its security
  // was removed; and a plain file with nothing on it and empty stacks.
  const uint64_t rich = open_plain({.text_field = "x"});
  ASSERT_TRUE(engine.apply_action(rich, info_action("Title", "changed")));
  for (const char* subtype : {"Square", "Redact"}) {
    inspect::CommentInfo c;
    c.subtype = subtype;
    state_of(engine, rich).report.comments.push_back(c);
  }
  const uint64_t read_only = open_plain();
  make_read_only(read_only);
  const uint64_t print_only = open_encrypted(kPermitPrint, "user", {.text_field = "x"});
  const uint64_t removed = open_encrypted(kPermitPrint, "user", {.text_field = "x"});
  mark_security_removed(removed);
  const uint64_t bare = open_plain();

  struct Row {
    R requirement;
    // none, unknown id, rich, read-only, print-only, removed, bare
    std::array<bool, 7> holds;
  };
  const Row rows[] = {
      {R::HasHeaderFooter, {false, false, false, false, false, false, false}},
      {R::HasWatermark, {false, false, false, false, false, false, false}},
      {R::HasBackground, {false, false, false, false, false, false, false}},
      {R::Always, {true, true, true, true, true, true, true}},
      {R::Document, {false, false, true, true, true, true, true}},
      {R::PageChanges, {false, false, true, false, false, true, true}},
      {R::ContentChanges, {false, false, true, false, false, true, true}},
      {R::Annotate, {false, false, true, false, false, true, true}},
      {R::CopyContent, {false, false, true, true, false, true, true}},
      {R::Print, {false, false, true, true, true, true, true}},
      {R::FillableFields, {false, false, true, false, false, true, false}},
      {R::Comments, {false, false, true, false, false, false, false}},
      {R::FormFields, {false, false, true, false, false, true, false}},
      {R::RedactionMarks, {false, false, true, false, false, false, false}},
      {R::UnusedDecoration, {false, false, false, false, false, false, false}},
      {R::WritableFile, {false, false, true, false, true, true, true}},
      {R::PasswordProtected, {false, false, false, false, true, false, false}},
      {R::Restrictions, {false, false, false, false, true, false, false}},
      {R::Undo, {false, false, true, false, false, false, false}},
      {R::Redo, {false, false, false, false, false, false, false}},
      {R::TwoPageView, {false, false, true, true, true, true, true}},
      {static_cast<R>(kLastRequirementCode + 1), {false, false, false, false, false, false, false}},
  };
  const std::array<std::optional<uint64_t>, 7> ids = {std::nullopt, 999, rich, read_only, print_only, removed, bare};
  const char* names[] = {"none", "unknown id", "rich", "read-only", "print-only", "removed", "bare"};
  for (const Row& row : rows) {
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(requirement_met(row.requirement, engine, ids[i]), row.holds[i])
          << "code " << int(row.requirement) << ", " << names[i];
    }
  }

  // Redo follows the stacks.
  ASSERT_TRUE(engine.undo(rich));
  EXPECT_FALSE(requirement_met(R::Undo, engine, rich));
  EXPECT_TRUE(requirement_met(R::Redo, engine, rich));
}

TEST_F(QueriesTest, FillableFieldsNeedFieldsEvenWithFullRights) {
  const uint64_t owner = open_encrypted(kPermitPrint, "owner");
  EXPECT_TRUE(requirement_met(CommandRequirement::ContentChanges, engine, owner));
  EXPECT_FALSE(requirement_met(CommandRequirement::FillableFields, engine, owner));
  // Filling alone (bit 9) is enough to fill, not to change the form.
  const uint64_t fill_only = open_encrypted(kPermitFillForms, "user", {.text_field = "x"});
  EXPECT_TRUE(requirement_met(CommandRequirement::FillableFields, engine, fill_only));
  EXPECT_FALSE(requirement_met(CommandRequirement::FormFields, engine, fill_only));
  EXPECT_TRUE(requirement_met(CommandRequirement::Restrictions, engine, fill_only));
}

// ---- undo and redo titles ------------------------------------------------------------------

TEST_F(QueriesTest, HistoryTitlesNameTheStepOrKeepTheRowsLabel) {
  const uint64_t id = open_plain();
  ASSERT_TRUE(engine.apply_action(id, comment_action(0, "note")));
  const std::string step = s(id).undo_label()->text();
  ASSERT_FALSE(step.empty());

  struct Case {
    const char* command;
    const char* label;
    std::optional<uint64_t> document;
    std::string title;
  };
  const Case with_step[] = {
      {"edit.undo", "Undo", id, "Undo " + step},   {"edit.redo", "Redo", id, "Redo"},
      {"edit.undo", "Undo", std::nullopt, "Undo"}, {"edit.undo", "Undo", 999, "Undo"},
      {"Edit.Undo", "Undo", id, "Undo"},           {"file.save", "Save {}", id, "Save {}"},
  };
  for (const Case& c : with_step) {
    EXPECT_EQ(history_menu_title(c.command, c.label, engine, c.document), c.title) << c.command;
  }
  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(history_menu_title("edit.undo", "Undo", engine, id), "Undo");
  EXPECT_EQ(history_menu_title("edit.redo", "Redo", engine, id), "Redo " + step);
}

// ---- the clock and the recognition defaults ---------------------------------------------------

TEST(EngineClock, HookElseSystemTimeWithZeroBefore1970) {
  using std::chrono::system_clock;
  const std::function<int64_t()> none;
  EXPECT_EQ(detail::engine_time(none, system_clock::time_point{} - std::chrono::seconds(5)), 0);
  EXPECT_EQ(detail::engine_time(none, system_clock::time_point{} - std::chrono::milliseconds(1)), 0);
  EXPECT_EQ(detail::engine_time(none, system_clock::time_point{} + std::chrono::milliseconds(1999)), 1);
  // The hook's value is the answer, whatever the system time.
  EXPECT_EQ(detail::engine_time([] { return int64_t{-7}; }, system_clock::now()), -7);

  Session engine;
  engine.clock = [] { return int64_t{1700000000}; };
  EXPECT_EQ(engine.now(), 1700000000);
  engine.clock = nullptr;
  const int64_t before = std::chrono::duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch())
                             .count();
  const int64_t now = engine.now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 60);
}

TEST(Recognition, DefaultsAreEnglishAt300DpiSkippingPagesWithText) {
  const RecognitionOptions options = RecognitionOptions::defaults();
  EXPECT_EQ(options.language, "en");
  EXPECT_EQ(options.dpi, 300.0f);
  EXPECT_TRUE(options.skip_pages_with_text);
  EXPECT_FALSE(options.automatic);
}

}  // namespace
}  // namespace quillet::engine
