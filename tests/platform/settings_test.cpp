#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/openssl_tool.h"

namespace nimbra::platform {
namespace {

// The process's setting is put back however the test ends.
class CodePageSetting : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = environment_setting("NIMBRA_ANSI_CODEPAGE"); }
  void TearDown() override { test::set_environment("NIMBRA_ANSI_CODEPAGE", saved_.value_or("")); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(CodePageSetting, NumbersAreReadAndAnEmptyValueCountsAsUnset) {
  const std::pair<std::string, int> cases[] = {{"", 4242}, {"1252", 1252}, {"932", 932}, {"65001", 65001}};
  for (const auto& [value, expected] : cases) {
    test::set_environment("NIMBRA_ANSI_CODEPAGE", value);
    EXPECT_EQ(ansi_code_page_setting(4242), expected) << value;
  }
}

TEST_F(CodePageSetting, AnythingElseFailsNamingTheVariableAndItsValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "\"abc\""},     {"1252x", "\"1252x\""}, {" 1252", "\" 1252\""}, {"1252 ", "\"1252 \""},
      {"0", "\"0\""},         {"-1252", "\"-1252\""}, {"+1252", "\"+1252\""}, {"99999999999", "\"99999999999\""},
      {"cp\xE9", "\"cp\\xE9\""},  // a byte outside ASCII is shown, not copied
  };
  for (const auto& [value, shown] : cases) {
    test::set_environment("NIMBRA_ANSI_CODEPAGE", value);
    try {
      ansi_code_page_setting(1252);
      ADD_FAILURE() << value << " was accepted";
    } catch (const CodePageSettingError& e) {
      EXPECT_EQ(std::string(e.what()),
                "NIMBRA_ANSI_CODEPAGE is " + shown + ", which is not a Windows code page this library can convert");
    }
  }
}

}  // namespace
}  // namespace nimbra::platform
