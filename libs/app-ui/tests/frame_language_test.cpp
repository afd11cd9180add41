// Each frame of the interface speaks the language setting, from that frame on.

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"

namespace {

namespace i18n = quillet::ui::i18n;
namespace window = quillet::window;

TEST(FrameLanguage, SettingChoosesTheRowEachFrame) {
  window::Context context;
  quillet::ui::App app;
  struct Case {
    std::string setting;
    const i18n::Language* row;
  };
  const Case cases[] = {
      {"vi", i18n::language_by_code("vi")}, {"ZH-hant", i18n::language_by_code("zh-hant")},
      {"en", &i18n::LANGUAGES[0]},          {"auto", &i18n::detect_language()},
      {"xx", &i18n::detect_language()},
  };
  for (const Case& c : cases) {
    app.language = c.setting;
    app.update(context);
    EXPECT_EQ(&i18n::current_language(), c.row) << c.setting;
  }
  i18n::set_current_language(i18n::LANGUAGES[0]);
}

}  // namespace
