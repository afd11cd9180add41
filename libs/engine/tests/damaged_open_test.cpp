// Opening damaged files: drawing, text and the inspection read the document
// as our repair recovered it, written in memory, while the session keeps the
// original bytes for saving.

#include <gtest/gtest.h>

#include "crypt/security.hpp"
#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "render/text_service.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

// Every stream of the file loses its endstream keyword; the objects after
// the first move, so the cross-reference offsets are wrong as well.
std::string without_endstreams(std::string file) {
  for (size_t at; (at = file.find("endstream")) != std::string::npos;) file.erase(at, 9);
  return file;
}

// The text of each page as the session's page interpreter reads it.
std::vector<std::string> page_texts(const SessionState& state) {
  render::TextService service(state.render_bytes, state.render_options);
  std::vector<std::string> out;
  for (uint64_t page = 0; page < state.report.pages.size(); ++page) {
    auto text = service.page_text_only(page, {});
    out.push_back(text ? text->text() : "(" + text.error() + ")");
  }
  return out;
}

bool has_note(const cos::Document& doc, std::string_view note) {
  return doc.repairs && std::find(doc.repairs->begin(), doc.repairs->end(), note) != doc.repairs->end();
}

class DamagedOpen : public WithTestPerformers {
 protected:
  Session engine;
};

TEST_F(DamagedOpen, PagesAreReadFromTheRepairedCopyAndSavingKeepsTheFile) {
  const cos::SharedBytes bytes = shared(without_endstreams(make_pdf({.pages = 3, .title = "Report"})));
  const uint64_t id = open_session(engine, bytes);
  const SessionState& state = state_of(engine, id);
  ASSERT_TRUE(state.editable);
  const cos::Document& doc = state.editable->document;
  EXPECT_TRUE(has_note(doc, kRepairedCopyNote));
  // Saving and the modified test go on from the file as given.
  EXPECT_EQ(doc.file.get(), bytes.get());
  EXPECT_EQ(state.current_bytes.get(), bytes.get());
  EXPECT_FALSE(state.compute_modified());
  EXPECT_EQ(state.report.file_size, bytes->size());
  // The renderer reads the repaired copy, and the inspection agrees with it.
  EXPECT_NE(state.render_bytes.get(), bytes.get());
  EXPECT_NE(state.render_bytes->find("endstream"), std::string::npos);
  ASSERT_EQ(state.report.pages.size(), 3u);
  EXPECT_EQ(state.report.title, "Report");
  const auto texts = page_texts(state);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NE(texts[i].find(fmt::format("Page {}", i + 1)), std::string::npos) << texts[i];
  }
}

TEST_F(DamagedOpen, ChangesGoOnBeingDrawnFromTheRepairedDocument) {
  const cos::SharedBytes bytes = shared(without_endstreams(make_pdf({.pages = 2})));
  const uint64_t id = open_session(engine, bytes);
  SessionState& state = state_of(engine, id);
  // A comment (a partial refresh) and new page content (the checked reopen).
  ASSERT_TRUE(engine.apply_action(id, comment_action(0, "a note")));
  EXPECT_EQ(state.report.comments.size(), 1u);
  ASSERT_TRUE(engine.apply_action(id, edit_text_action(1, "Added")));
  ASSERT_TRUE(state.reads_repaired_copy());
  // The renderer reads the document as loaded, its changes included, not
  // the bytes written for the history.
  EXPECT_NE(state.render_bytes.get(), state.current_bytes.get());
  EXPECT_EQ(state.report.pages.size(), 2u);
  const auto texts = page_texts(state);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Page 1"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Added"), std::string::npos) << texts[1];
  // Undoing everything returns to the repaired copy made on open.
  const cos::SharedBytes first_copy = state.repaired->bytes;
  ASSERT_TRUE(engine.undo(id));
  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(state.render_bytes.get(), first_copy.get());
}

TEST_F(DamagedOpen, EncryptedFilesAreReadWithTheirPassword) {
  auto plain = cos::Document::open(shared(make_pdf({.pages = 2})), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  ASSERT_TRUE(plain);
  crypt::NewEncryption request;
  request.user_password = crypt::SecretBytes("user");
  request.owner_password = crypt::SecretBytes("owner");
  request.kind = crypt::EncryptionKind::Aes128;
  ASSERT_TRUE(plain->set_encryption(request));
  auto encrypted = plain->save(cos::SaveOptions{});
  ASSERT_TRUE(encrypted);
  // Bytes after the header line: every offset is wrong.
  std::string damaged = *encrypted;
  damaged.insert(damaged.find('\n') + 1, "%moved\n");

  const uint64_t id = open_session(engine, shared(damaged), "user");
  const SessionState& state = state_of(engine, id);
  ASSERT_TRUE(state.editable);
  EXPECT_TRUE(has_note(state.editable->document, kRepairedCopyNote));
  EXPECT_TRUE(state.report.encrypted);
  EXPECT_NE(state.render_bytes->find("/Encrypt"), std::string::npos);
  const auto texts = page_texts(state);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("Page 2"), std::string::npos) << texts[1];
}

TEST_F(DamagedOpen, SoundFilesAndReadOnlyOpensKeepTheirBytes) {
  const cos::SharedBytes sound = shared(make_pdf({.pages = 1}));
  const SessionState& state = state_of(engine, open_session(engine, sound));
  EXPECT_EQ(state.render_bytes.get(), sound.get());
  EXPECT_FALSE(state.repaired);
  EXPECT_TRUE(!state.editable->document.repairs || state.editable->document.repairs->empty());
}

TEST(RepairedCopy, OnlyForRepairedDocumentsAndAFailureIsNoted) {
  auto sound = cos::Document::open(shared(make_pdf({})), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  ASSERT_TRUE(sound);
  EXPECT_FALSE(write_repaired_copy(*sound));
  EXPECT_TRUE(!sound->repairs || sound->repairs->empty());

  auto damaged = cos::Document::open(shared(without_endstreams(make_pdf({}))), cos::OpenCredentials::none(),
                                     cos::kFullDecodeLimit);
  ASSERT_TRUE(damaged && damaged->repairs && !damaged->repairs->empty());
  // A document whose security changed cannot be written as read.
  crypt::NewEncryption request;
  request.user_password = crypt::SecretBytes("u");
  ASSERT_TRUE(damaged->set_encryption(request));
  EXPECT_FALSE(write_repaired_copy(*damaged));
  EXPECT_EQ(damaged->repairs->back(),
            "the repaired document could not be written (syntax error at byte 0: the security was changed; nothing "
            "was written); pages are drawn and read from the file as it is");
}

}  // namespace
}  // namespace quillet::engine
