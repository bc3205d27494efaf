// The advanced-settings page offscreen through the real navigator and route table, over
// a hub that applies access-mode changes as the hub's controller does (the mode being
// applied is published first, then the mode in force, then the target is cleared): the
// switch's size and keys, its look while a change runs and after it was applied or
// refused, the information dialog, and both by keys alone. Grabs kept.
#include "app/pages/personal/advanced_settings/advanced_settings_state.h"
#include "app/provider/translation_library_port.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/tab_walk.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumvale {
namespace {

// The hub's access mode: a change shows its target until the test applies or refuses it.
struct SteppedModes {
    // Ends the running change: the target becomes the mode in force, or not.
    void finish(bool applied) {
        if (applied) mode = *target;
        target.reset();
        changed();
        running.complete();
    }
    void changed() {
        for (const auto& [context, onChange] : followers) {
            if (context) onChange();
        }
    }

    AccessMode mode = AccessMode::fullAccess;
    std::optional<AccessMode> target;
    base::Completer<void> running;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> followers;
    std::vector<AccessMode> asked;
};

// One page's view of the stepped modes.
class SteppedHub final : public HubAccessModeSwitch {
public:
    explicit SteppedHub(SteppedModes& modes) : _modes(modes) {}

    AccessMode accessMode() const override { return _modes.mode; }
    std::optional<AccessMode> accessModeUpdatingTarget() const override { return _modes.target; }
    base::Future<void> updateAccessMode(AccessMode mode) override {
        _modes.asked.push_back(mode);
        if (mode == _modes.mode || _modes.target) return base::completed();
        _modes.target = mode;
        _modes.changed();
        _modes.running = base::Completer<void>();
        return _modes.running.future();
    }
    void followAccessMode(QObject* context, std::function<void()> onChange) override {
        _modes.followers.emplace_back(context, std::move(onChange));
    }

private:
    SteppedModes& _modes;
};

class AdvancedSettingsPageTest : public PersonalPageScreenTest {
protected:
    AdvancedSettingsPageTest() {
        language.setLanguage(u"en");
        provideQmlSingleton(bench.engine(), views);
    }
    ~AdvancedSettingsPageTest() override {
        if (hub.target) hub.finish(false);
        clock.flush();
    }

    void show() { showRoute(router, QStringLiteral("/advancedSettingsPage"), QStringLiteral("advancedSettingsPage")); }
    QQuickItem* toggle() const { return bench.item(QStringLiteral("advanced-settings-hide-on-lan-switch")); }
    QQuickItem* thumb() const { return bench.item(QStringLiteral("advanced-settings-switch-thumb")); }
    // The thumb's centre, not its left edge: at the right end the edge is 24 of 51.
    bool thumbAtRight() const { return thumb()->x() + thumb()->width() / 2 > toggle()->width() / 2; }
    QString description() const {
        return bench.item(QStringLiteral("accessModeDescription"))->property("text").toString();
    }
    // Moves the switch's slide and fade to their end.
    void settle() { animations.step(200); }

    TranslationLibraryPort textPort{texts};
    OxAlertDialog alerts{navigator, clock};
    SteppedModes hub;
    bool hubRegistered = true;
    AdvancedSettingsViews views{[this]() -> std::unique_ptr<HubAccessModeSwitch> {
                                    if (!hubRegistered) return nullptr;
                                    return std::make_unique<SteppedHub>(hub);
                                },
                                alerts, textPort};
    AppRouter router{navigator, {}, [] { return 1280.0; }};
};

TEST_F(AdvancedSettingsPageTest, ShowsTheCardWithAnOffSwitchOf51AndA23Thumb) {
    show();
    EXPECT_DOUBLE_EQ(toggle()->width(), 51);
    EXPECT_DOUBLE_EQ(thumb()->width(), 23);
    EXPECT_DOUBLE_EQ(thumb()->height(), 23);
    EXPECT_FALSE(thumbAtRight());
    EXPECT_DOUBLE_EQ(toggle()->opacity(), 1);
    QQuickItem* column = bench.item(QStringLiteral("advancedSettingsColumn"));
    EXPECT_DOUBLE_EQ(column->width(), 504);
    EXPECT_TRUE(bench.hasText(QStringLiteral("advanced-settings-page-title"),
                              {.text = QStringLiteral("Advanced Settings"), .weight = 700}));
    EXPECT_TRUE(bench.item(QStringLiteral("advanced-settings-access-mode-card")));
    EXPECT_TRUE(bench.item(QStringLiteral("advanced-settings-lan-info")));
    EXPECT_TRUE(bench.hasText(QStringLiteral("accessModeTitle"), {.text = QStringLiteral("Access Mode")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("accessModeVisibleOnLan"), {.text = QStringLiteral("Visible on LAN")}));
    EXPECT_TRUE(description().startsWith(QStringLiteral("Your devices is hidden")));
    bench.grab(QStringLiteral("off"));
}

struct ChangeCase {
    const char* name;
    bool applied;
};

class AccessModeChange : public AdvancedSettingsPageTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(AccessModeChange, ShowsTheTargetFadedAndIgnoresTapsUntilTheHubAnswers) {
    show();
    click(QStringLiteral("advanced-settings-hide-on-lan-switch"));
    ASSERT_EQ(hub.asked, std::vector<AccessMode>{AccessMode::internetOnly});
    settle();
    EXPECT_TRUE(thumbAtRight());
    EXPECT_DOUBLE_EQ(toggle()->opacity(), 0.55);
    EXPECT_TRUE(description().startsWith(QStringLiteral("Local devices can connect directly")));
    bench.grab(QStringLiteral("applying"));

    click(QStringLiteral("advanced-settings-hide-on-lan-switch"));
    EXPECT_EQ(hub.asked.size(), 1U);

    hub.finish(GetParam().applied);
    settle();
    EXPECT_EQ(thumbAtRight(), GetParam().applied);
    EXPECT_DOUBLE_EQ(toggle()->opacity(), 1);
    bench.grab(QStringLiteral("after"));
}

INSTANTIATE_TEST_SUITE_P(Answers, AccessModeChange,
                         ::testing::Values(ChangeCase{"Applied", true}, ChangeCase{"Refused", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct InfoCase {
    const char* name;
    bool on;
    const char* text;
};

class LanInfo : public AdvancedSettingsPageTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(LanInfo, TellsWhatTheOtherPositionDoesWithOneOkButton) {
    show();
    if (GetParam().on) {
        click(QStringLiteral("advanced-settings-hide-on-lan-switch"));
        hub.finish(true);
        settle();
    }
    // The button's tip, shown while the pointer rests on it, goes when the dialog opens.
    QQuickItem* info = bench.item(QStringLiteral("advanced-settings-lan-info"));
    const auto tipShown = [info] {
        return QQmlProperty(info, QStringLiteral("ToolTip.visible"), qmlContext(info)).read().toBool();
    };
    QTest::mouseMove(&bench.window(), centreOf(info));
    ASSERT_TRUE(test::runUntil(tipShown));
    EXPECT_EQ(QQmlProperty(info, QStringLiteral("ToolTip.text"), qmlContext(info)).read().toString(),
              QStringLiteral("Visible on LAN"));
    click(QStringLiteral("advanced-settings-lan-info"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("dialogPanel")) != nullptr; }));
    animations.step(300);
    EXPECT_FALSE(tipShown()) << "the tip stays over the dialog";
    auto* alert = qobject_cast<AlertDialogModel*>(navigator.top()->controller());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("Visible on LAN"));
    EXPECT_EQ(alert->contentText(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(alert->contentTextAlign(), Qt::AlignLeft);
    EXPECT_FALSE(alert->showCancel());
    EXPECT_EQ(alert->confirmText(), QStringLiteral("OK"));
    bench.grab(QStringLiteral("info"));
    alert->confirm();
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/advancedSettingsPage"); }));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, LanInfo,
    ::testing::Values(
        InfoCase{"Off", false,
                 "When enabled, Local devices can connect directly, and all other internet traffic still goes "
                 "through the secure tunnel. You may not able to connect to the local network on the side of the "
                 "Vex device."},
        InfoCase{"On", true,
                 "When disabled, Your devices is hidden from other devices on your local network. Local "
                 "connections like CarPlay, screen sharing and smart home gadgets may not work. All internet "
                 "traffic goes through the secure tunnel. You can connect to the local network on the side of the "
                 "Vex device."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvancedSettingsPageTest, WithoutTheHubTheSwitchIsOffAndATapDoesNothing) {
    hubRegistered = false;
    show();
    EXPECT_FALSE(thumbAtRight());
    click(QStringLiteral("advanced-settings-hide-on-lan-switch"));
    settle();
    EXPECT_FALSE(thumbAtRight());
}

// Keys alone: Tab walks the window's minimise and close, the information button and the
// switch, each with its ring whole. On the information button (its tip shown while it has
// the keyboard) the key opens the dialog, which its OK closes by keys, the keyboard back on
// the button; on the switch the key asks for the other position, and the switch, which
// keeps the keyboard, does nothing and is no stop until the hub has answered.
struct SettingsKeysCase {
    const char* name;
    const char* pressed;
    Qt::Key key;
    bool opensInfo;
};

class SettingsKeys : public AdvancedSettingsPageTest, public ::testing::WithParamInterface<SettingsKeysCase> {};

TEST_P(SettingsKeys, TabReachesTheInformationButtonAndTheSwitchWhoseKeysDoWhatATapDoes) {
    const SettingsKeysCase& c = GetParam();
    show();
    QQuickItem* info = bench.item(QStringLiteral("advanced-settings-lan-info"));
    QQuickItem* minimise = bench.item(QString::fromLatin1(test::kWindowMinimise));
    QQuickItem* close = bench.item(QString::fromLatin1(test::kWindowClose));
    std::vector<QQuickItem*> stops{minimise, close, info, toggle()};
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    QQuickItem* pressed = bench.item(QString::fromLatin1(c.pressed));
    while (bench.window().activeFocusItem() != pressed) QTest::keyClick(&bench.window(), Qt::Key_Tab);
    bench.grab(QStringLiteral("keys_on_stop"));
    QTest::keyClick(&bench.window(), c.key);

    if (c.opensInfo) {
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("dialogPanel")) != nullptr; }));
        animations.step(300);
        // An alert takes no back action: its OK, reached by Tab, closes it.
        QQuickItem* ok = test::stopHolding(bench.item(QStringLiteral("confirmButton")));
        ASSERT_TRUE(ok);
        for (int tabs = 0; tabs < 3 && bench.window().activeFocusItem() != ok; ++tabs) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        ASSERT_EQ(bench.window().activeFocusItem(), ok);
        QTest::keyClick(&bench.window(), Qt::Key_Space);
        ASSERT_TRUE(test::runUntil([&] {
            return navigator.currentName() == QStringLiteral("/advancedSettingsPage") &&
                   bench.window().activeFocusItem() == info;
        })) << "OK closes the dialog and gives the keyboard back";
        EXPECT_TRUE(test::focusMarkDrawnWhole(info));
        EXPECT_TRUE(QQmlProperty(info, QStringLiteral("ToolTip.visible"), qmlContext(info)).read().toBool());
        return;
    }
    ASSERT_EQ(hub.asked, std::vector<AccessMode>{AccessMode::internetOnly});
    settle();
    EXPECT_EQ(bench.window().activeFocusItem(), toggle()) << "the keyboard stays while the change runs";
    QTest::keyClick(&bench.window(), c.key);
    EXPECT_EQ(hub.asked.size(), 1U) << "and the keys do nothing";
    stops = {minimise, close, info};
    EXPECT_TRUE(test::tabsWalk(bench.window(), stops)) << "no stop while the change runs";
    hub.finish(true);
    settle();
    stops.push_back(toggle());
    // From the last stop, where the walk begins.
    QTest::keyClick(&bench.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(test::tabsWalk(bench.window(), stops)) << "a stop again once the hub has answered";
}

INSTANTIATE_TEST_SUITE_P(Controls, SettingsKeys,
                         ::testing::Values(SettingsKeysCase{"space_on_info", "advanced-settings-lan-info",
                                                            Qt::Key_Space, true},
                                           SettingsKeysCase{"return_on_the_switch",
                                                            "advanced-settings-hide-on-lan-switch", Qt::Key_Return,
                                                            false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
