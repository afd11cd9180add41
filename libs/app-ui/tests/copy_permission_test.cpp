// Copying from a protected document: refused only when its security forbids
// it and it was opened without the owner password.

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "crypt/secret.hpp"
#include "engine/actions/security.hpp"
#include "engine/session.hpp"
#include "testsupport/page_trees.hpp"

namespace quillet::ui {
namespace {

crypt::SecretBytes secret(std::string_view text) { return crypt::SecretBytes(crypt::ByteView(text.data(), text.size())); }

TEST(CopyPermission, OnlyARestrictedDocumentOpenedWithTheUserPasswordRefuses) {
  App app;
  // The file: copying forbidden, user password "u", owner password "o".
  auto plain = app.documents.open("plain.pdf", std::nullopt, testsupport::flat_page_tree_pdf(1));
  ASSERT_TRUE(plain);
  engine::ProtectionSettings settings;
  settings.open_password = secret("u");
  settings.permissions_password = secret("o");
  settings.allow_copying = 0;
  ASSERT_TRUE(app.documents.engine().apply_action(*plain, engine::Action::ProtectWithPassword{settings}));
  auto bytes = app.documents.engine().save_full(*plain);
  ASSERT_TRUE(bytes);
  auto open_with = [&](std::string_view password) {
    auto opened = Documents::open_detached(app.documents.open_context(), "locked.pdf", std::nullopt, *bytes, password);
    EXPECT_TRUE(opened);
    return app.documents.adopt(std::move(*opened));
  };
  const uint64_t as_user = open_with("u"), as_owner = open_with("o");

  EXPECT_TRUE(app.ensure_copy_allowed(as_owner));
  EXPECT_TRUE(app.ensure_copy_allowed(*plain + 1000));  // no such document
  EXPECT_FALSE(app.status);
  EXPECT_FALSE(app.ensure_copy_allowed(as_user));
  EXPECT_EQ(app.status, "The document's security settings don't allow copying text and images");
}

}  // namespace
}  // namespace quillet::ui
