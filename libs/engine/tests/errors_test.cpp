#include "engine/errors.hpp"

#include <gtest/gtest.h>

namespace quillet::engine {
namespace {

TEST(EngineErrorTest, EveryKindShowsItsMessage) {
  using K = EngineError::Kind;
  const struct {
    EngineError error;
    K kind;
    const char* message;
  } cases[] = {
      {EngineError::no_such_document(), K::NoSuchDocument, "no such document"},
      {EngineError::not_editable(""), K::NotEditable, "this document can't be edited: "},
      {EngineError::not_editable("it is a damaged file"), K::NotEditable,
       "this document can't be edited: it is a damaged file"},
      {EngineError::not_permitted("comments"), K::NotPermitted,
       "the document's security settings don't allow comments; open it with the owner password to make this "
       "change"},
      {EngineError::organize("page 4 does not exist"), K::Organize, "page 4 does not exist"},
      {EngineError::bookmark("no such bookmark"), K::Bookmark, "no such bookmark"},
      {EngineError::annot("pop-ups can't be replied to"), K::Annot, "pop-ups can't be replied to"},
      {EngineError::measure("page has too many measurement viewports"), K::Measure,
       "page has too many measurement viewports"},
      {EngineError::pdf("object 3 is missing"), K::Pdf, "object 3 is missing"},
      {EngineError::wrong_password(), K::WrongPassword, "the password is incorrect"},
      {EngineError::forms("x is read-only"), K::Forms, "x is read-only"},
      {EngineError::redact("there are no redaction marks to apply"), K::Redact,
       "there are no redaction marks to apply"},
      {EngineError::recognition("the image is empty"), K::Recognition, "the image is empty"},
      {EngineError::accessibility("the document has no tags"), K::Accessibility, "the document has no tags"},
      {EngineError::xfdf("nothing in the file matches this document"), K::Xfdf,
       "nothing in the file matches this document"},
      {EngineError::edit("the rotation angle must be a finite number"), K::Edit,
       "the rotation angle must be a finite number"},
      {EngineError::create("no pages"), K::Create, "no pages"},
      {EngineError::create("scan.png", "the image is damaged"), K::Create, "scan.png: the image is damaged"},
      {EngineError::write_failed("object 4 is missing"), K::WriteFailed,
       "the edited document could not be written: object 4 is missing"},
      {EngineError::reopen_failed("the saved file can't be opened"), K::ReopenFailed,
       "the edited document could not be reopened: the saved file can't be opened"},
      {EngineError::could_not_use_source("Report.pdf", kSourcePasswordProtected), K::CouldNotUse,
       "couldn't use Report.pdf: it is password-protected"},
      {EngineError::could_not_use_source("notes.odt", kSourceNotConvertible), K::CouldNotUse,
       "couldn't use notes.odt: this file type can't be converted; use a PDF, an image or a .txt file"},
      {EngineError::nothing_to_undo(), K::NothingToUndo, "nothing to undo"},
      {EngineError::nothing_to_redo(), K::NothingToRedo, "nothing to redo"},
      {EngineError::sign("the certificate has expired"), K::Sign, "the certificate has expired"},
      {EngineError::optimize("out of memory"), K::Optimize, "out of memory"},
      {EngineError::cancelled(), K::Cancelled, "cancelled"},
      {EngineError::not_in_signed_document("Remove security"), K::NotInSignedDocument,
       "Remove security isn't possible in a signed document: it would rewrite the file and invalidate the "
       "signatures"},
      {EngineError::signed_document(), K::SignedDocument,
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
      {EngineError::message("Cannot clear page content: x"), K::Message, "Cannot clear page content: x"},
      {EngineError::security("the document isn't protected"), K::Security, "the document isn't protected"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.message;
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(EngineErrorTest, KindNumbersAreStable) {
  EXPECT_EQ(static_cast<int>(EngineError::Kind::Organize), 3);
  EXPECT_EQ(static_cast<int>(EngineError::Kind::WrongPassword), 8);
  EXPECT_EQ(static_cast<int>(EngineError::Kind::Edit), 14);
  EXPECT_EQ(static_cast<int>(EngineError::Kind::Create), 15);
  EXPECT_EQ(static_cast<int>(EngineError::Kind::Optimize), 22);
  EXPECT_EQ(static_cast<int>(EngineError::Kind::Message), 26);
}

TEST(OpenErrorTest, Messages) {
  EXPECT_EQ(OpenError::unreadable("not a PDF file (no %PDF- header)").message(),
            "the file is not a readable PDF: not a PDF file (no %PDF- header)");
  EXPECT_EQ(OpenError::password_required().message(), "the document is protected by a password");
  EXPECT_EQ(OpenError::wrong_password().message(), "the password is incorrect");
  EXPECT_EQ(OpenError::other("the document is not open").message(), "the document is not open");
}

}  // namespace
}  // namespace quillet::engine
