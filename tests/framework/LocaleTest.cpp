// A host that switched its process to a locale with a decimal comma still gets C-locale
// numbers from the plug-in, and its typed numbers still read with a decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";
constexpr int kLevel = 0;
constexpr int kRvTime = 42;

class GermanLocale : public testing::Test {
protected:
    void SetUp() override {
        if (!std::setlocale(LC_ALL, kLocale))
            GTEST_SKIP() << "locale " << kLocale << " is not installed (generate it with locale-gen)";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale is active for the process";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocale, DisplayTextsKeepTheDecimalPoint) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    EXPECT_EQ(host.parameterDisplay(kLevel), "-3.0");
    EXPECT_EQ(host.parameterDisplay(kRvTime), "2.0");
}

TEST_F(GermanLocale, TypedNumbersReadWithADecimalPoint) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    ASSERT_TRUE(host.setParameterText(kLevel, "12.5"));
    EXPECT_EQ(host.parameterDisplay(kLevel), "12.5");
    ASSERT_TRUE(host.setParameterText(kLevel, "-7,5"));  // the comma ends the number
    EXPECT_EQ(host.parameterDisplay(kLevel), "-7.0");
}

TEST_F(GermanLocale, DescriptorNumbersKeepTheDecimalPoint) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    const std::string json = host.descriptor();
    EXPECT_NE(json.find("1.79999995"), std::string::npos);
    EXPECT_EQ(json.find("1,79999995"), std::string::npos);
    EXPECT_NE(json.find("\"min\":0.300000012"), std::string::npos);
}

}  // namespace
}  // namespace spoolcraft::test
