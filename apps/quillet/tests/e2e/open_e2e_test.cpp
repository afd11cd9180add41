// Opening documents as a person does: files named on the command line, and
// corpus files handed to a running window one at a time, each window then
// closed with Ctrl+Q. Pages are compared with qpdf's count.

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "testsupport/e2e.hpp"
#include "testsupport/page_trees.hpp"

namespace quillet::testsupport::e2e {
const char* quillet_binary() { return QUILLET_BINARY; }
}  // namespace quillet::testsupport::e2e

namespace {

using namespace quillet::testsupport;
using namespace quillet::testsupport::e2e;
namespace fs = std::filesystem;

// Files handed to one window each in a run.
constexpr size_t kSweepFiles = 25;

using Opening = E2eTest;

// Ctrl+Q; true when the program then ended by itself with status 0. With
// nothing unsaved it ends before the key's reply can be sent, so the reply
// is not awaited as a call's.
bool quit_by_key(Session& session) {
  session.request("ui.key", {{"key", "Q"}, {"modifiers", {"command"}}});
  if (auto status = Session::wait_exit(session.pid(), 20s)) return *status == 0;
  std::printf("Ctrl+Q left the window open\n");
  session.quit();
  return false;
}

TEST_F(Opening, StartFilesOpenInOrderAndTheLastIsActive) {
  const fs::path b = session().dir() / "b.pdf", a = session().dir() / "a.pdf";
  ASSERT_TRUE(write_file(b, flat_page_tree_pdf(2)));
  ASSERT_TRUE(write_file(a, flat_page_tree_pdf(5)));
  ASSERT_TRUE(session().launch({b.string(), a.string()}));
  const Json state = session().call("ui.state");
  ASSERT_EQ(state["documents"].size(), 2u) << state.dump();
  EXPECT_EQ(state["documents"][0]["name"], "b.pdf");
  EXPECT_EQ(state["documents"][0]["pages"], 2);
  EXPECT_EQ(state["documents"][0]["active"], false);
  EXPECT_EQ(state["documents"][1]["name"], "a.pdf");
  EXPECT_EQ(state["documents"][1]["pages"], 5);
  EXPECT_EQ(state["documents"][1]["active"], true);
  EXPECT_EQ(state["active"]["doc"], state["documents"][1]["doc"]);
  EXPECT_EQ(state["password_prompt"], false);
  EXPECT_TRUE(quit_by_key(session()));
}

TEST_F(Opening, CorpusFilesBecomeTabsOrSayWhyNot) {
  const auto files = corpus_files();
  ASSERT_FALSE(files.empty());
  size_t tabs = 0, refused = 0, prompts = 0, differences = 0;
  std::vector<const CorpusFile*> sample = spread_sample(files, kSweepFiles);
  // One file that opens only with its user password is always among them.
  const std::optional<CorpusFile> locked = file_needing_its_password(files);
  if (locked && std::none_of(sample.begin(), sample.end(), [&](const CorpusFile* f) { return f->name == locked->name; }))
    sample.push_back(&*locked);
  for (const CorpusFile* file : sample) {
    SCOPED_TRACE(file->name);
    ASSERT_TRUE(session().launch()) << session().log();
    const std::string name = file->path.filename().string();
    const Json reply = session().request("ui.open", {{"path", file->path.string()}});
    ASSERT_TRUE(reply.contains("result") || reply.contains("error")) << reply.dump();
    Json state;
    if (reply.contains("result")) {
      EXPECT_EQ(reply["result"]["accepted"], file->path.string());
      EXPECT_EQ(reply["result"]["pending"], true);
      const std::string failed = fmt::format("Couldn't open {}: ", name);
      ASSERT_TRUE(session().wait_until(
          [&](const Json& s) {
            state = s;
            return !s["documents"].empty() || s["password_prompt"] == true ||
                   (s["notice"].is_string() && s["notice"].get<std::string>().starts_with(failed));
          },
          120s));
    } else {
      state = session().call("ui.state");
    }
    const Encryption encrypted = encryption(*file);
    const bool needs_password = encrypted.needs_password && encrypted.content_encrypted;
    if (encrypted.needs_password && !encrypted.content_encrypted && state["password_prompt"] == true) {
      ++prompts;  // only its attachments are encrypted: asking is fine too
    } else if (needs_password) {
      EXPECT_EQ(state["password_prompt"], true);
      EXPECT_TRUE(state["documents"].empty());
      ++prompts;
    } else if (!state["documents"].empty()) {
      ASSERT_EQ(state["documents"].size(), 1u);
      ++tabs;
      const std::string pages = tool_output({"qpdf", "--show-npages", file->path.string()});
      const uint64_t ours = state["documents"][0]["pages"];
      if (!pages.empty() && std::stoull(pages) != ours) {
        ++differences;
        std::printf("%s: %llu pages here, qpdf counts %s", file->name.c_str(), static_cast<unsigned long long>(ours),
                    pages.c_str());
      }
    } else {
      ++refused;
      EXPECT_EQ(state["password_prompt"], false);
      std::printf("%s: %s\n", file->name.c_str(), state["notice"].dump().c_str());
    }
    EXPECT_TRUE(quit_by_key(session())) << session().log();
  }
  std::printf("%zu tabs, %zu refused, %zu password prompts, %zu page counts differing from qpdf's\n", tabs, refused,
              prompts, differences);
}

}  // namespace
