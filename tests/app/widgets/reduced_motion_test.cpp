// Whether the platform asks for reduced motion: the GTK settings file's animation
// switch, and on Linux the environment's override above the desktop's setting.
#include "app/widgets/reduced_motion.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Feeds literal settings texts to gtkSettingsDisableAnimations, then asks one ReducedMotion object
// about a real file in a temporary directory. The parser gives three answers: true for animations
// switched off, false for switched on, and nullopt where the text holds no usable value. The
// second test points XDG_CONFIG_HOME at its file before making the object, then changes the
// override on that same object, so each answer has to reflect the environment at the time of the
// call.
struct SettingsCase {
    const char* name;
    const char* file;
    // The sense is turned round against the file: gtk-enable-animations=false gives true here.
    std::optional<bool> disabled;
};

class GtkSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(GtkSettingsTest, ReadsTheAnimationSwitchOfTheSettingsGroup) {
    EXPECT_EQ(gtkSettingsDisableAnimations(QByteArray(GetParam().file)), GetParam().disabled);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GtkSettingsTest,
    ::testing::Values(SettingsCase{"Off", "[Settings]\ngtk-enable-animations=false\n", true},
                      SettingsCase{"OffAsZeroWithBlanks", "[Settings]\n  gtk-enable-animations = 0  \n", true},
                      SettingsCase{"On", "[Settings]\ngtk-enable-animations=true\n", false},
                      SettingsCase{"LaterLineWins", "[Settings]\ngtk-enable-animations=false\ngtk-enable-animations=1\n", false},
                      SettingsCase{"OtherGroupIgnored", "[Other]\ngtk-enable-animations=false\n", std::nullopt},
                      SettingsCase{"CommentIgnored", "[Settings]\n# gtk-enable-animations=false\n", std::nullopt},
                      SettingsCase{"UnknownValueIgnored", "[Settings]\ngtk-enable-animations=maybe\n", std::nullopt},
                      SettingsCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(ReducedMotionTest, TheOverrideDecidesAboveTheDesktopSetting) {
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
    QFile settings(config.path() + QStringLiteral("/gtk-3.0/settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Settings]\ngtk-enable-animations=false\n");
    // Closing flushes the buffered text, so the reader finds the whole file.
    settings.close();

    test::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", config.path().toUtf8());
    // Cleared first, so a value inherited from the surrounding environment cannot hide the file's
    // setting.
    environment.set("LUMVALE_REDUCED_MOTION", std::nullopt);
    const std::unique_ptr<ReducedMotion> platform = makeReducedMotion();
    EXPECT_TRUE(platform->animationsDisabled()) << "the desktop's setting";
    // The file still says false, so only the override can turn this answer round.
    environment.set("LUMVALE_REDUCED_MOTION", QByteArray("0"));
    EXPECT_FALSE(platform->animationsDisabled());
    environment.set("LUMVALE_REDUCED_MOTION", QByteArray("1"));
    EXPECT_TRUE(platform->animationsDisabled());
}

}  // namespace
}  // namespace lumvale
