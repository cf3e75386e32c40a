// The unicode service's pairs, the layout learning, and the entry rules of the dispatcher.

#include "KeyTestSupport.h"

#include "Controls/TextField.h"
#include "Modal/MenuItem.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"

#include <gtest/gtest.h>

using namespace keytest;

namespace {

constexpr uint64_t Shift = 0x20000;
constexpr uint64_t Cmd = 0x100000;

struct MenuKeyRow {
    const char* name;
    const char* key;
    uint64_t mask;
    const char* language;
    uint16_t character;
    uint64_t modifiers;
};

const MenuKeyRow kMenuKeyRows[] = {
    { "upperCaseAddsShift", "Z", Cmd, "en", u'z', Cmd | Shift },
    { "lowerCaseKeepsMask", "z", Cmd, "en", u'z', Cmd },
    { "digitIsNoLetter", "1", Cmd, "en", u'1', Cmd },
    { "shiftAlreadyThere", "B", Cmd | Shift, "en", u'b', Cmd | Shift },
    { "cyrillicCapital", "\xd0\xaf", Cmd, "en", 0x44f, Cmd | Shift },
    { "capsLockBitDropped", "e", Cmd | 0x10000, "en", u'e', Cmd },
    { "germanCommandComma", ",", Cmd, "de", u'[', Cmd },
    { "germanUpperUUmlaut", "\xc3\x9c", 0, "de", u'[', Shift },
    { "englishUUmlautStays", "\xc3\xbc", 0, "en", 0xfc, 0 },
};

} // namespace

class VXMenuItemKeyTest : public KeyTest, public ::testing::WithParamInterface<MenuKeyRow> {
};

TEST_P(VXMenuItemKeyTest, PairOfTheKeyEquivalent)
{
    const MenuKeyRow& row = GetParam();
    base::Locale::setLanguageCodeForTesting(row.language);
    auto item = ui::MenuItem::create("Item", "action:", row.key);
    item->setKeyEquivalentModifierMask(row.mask);
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForMenuItem(*item);
    EXPECT_EQ(values.character, row.character);
    EXPECT_EQ(values.modifiers, row.modifiers);
}

INSTANTIATE_TEST_SUITE_P(Keys, VXMenuItemKeyTest, ::testing::ValuesIn(kMenuKeyRows),
                         [](const ::testing::TestParamInfo<MenuKeyRow>& info) { return std::string(info.param.name); });

using VXUnicodeServiceTest = KeyTest;

TEST_F(VXUnicodeServiceTest, ImageFullScreenAllowsOnlyInfoAndZoomKeys)
{
    EXPECT_TRUE(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(u'i', 0)));
    EXPECT_TRUE(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(u'=', Cmd | 0x10000)));
    EXPECT_TRUE(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(u'-', Cmd)));
    EXPECT_FALSE(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(u'i', Shift)));
    EXPECT_FALSE(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(u'0', Cmd)));
}

TEST_F(VXUnicodeServiceTest, CyrillicLayoutLearnsCommandKeysAndForgetsOnLayoutChange)
{
    giveDocumentAProcessor();
    document->state->setCurrentMode(kVXModeMain);
    auto service = VXUnicodeService::sharedInstance();
    VXKeyboardLayoutSource::shared().selectLayout({ "ru", "" });
    ASSERT_FALSE(service->isKbInputDefined());

    // The desktop gives Latin characters for Command keys: the Latin layout is right.
    int level = document->history->currentLevelOfHistory();
    EXPECT_TRUE(press("\xd1\x8f", 6, Cmd, "z")); // "я" on the Z key
    EXPECT_EQ(document->history->currentLevelOfHistory(), level - 1);
    EXPECT_TRUE(service->isKbInputDefined());
    EXPECT_FALSE(service->isKbInputTypeCurrent());

    // Learned: later keys translate without asking again.
    EXPECT_TRUE(press("\xd1\x8f", 6, Cmd | Shift, "\xd0\xaf"));
    EXPECT_EQ(document->history->currentLevelOfHistory(), level);

    VXKeyboardLayoutSource::shared().selectLayout({ "us", "" });
    EXPECT_FALSE(service->isKbInputDefined());
}

TEST_F(VXUnicodeServiceTest, CommandKeysTypedInTheCurrentLayoutSwitchTheTranslation)
{
    auto service = VXUnicodeService::sharedInstance();
    VXKeyboardLayoutSource::shared().selectLayout({ "ru", "" });
    auto event = ui::Event::key(ui::EventType::KeyDown, "\xd1\x8f", "\xd1\x8f", 6, Cmd);
    VXUnicodeValues values = service->unicodeValuesForEvent(*event);
    EXPECT_EQ(values.character, 0x44f);
    EXPECT_TRUE(service->isKbInputDefined());
    EXPECT_TRUE(service->isKbInputTypeCurrent());
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(kVXKbInputTypeCurrentKey));

    // The next launch starts from the stored choice but learns again.
    service->reset();
    EXPECT_TRUE(service->isKbInputTypeCurrent());
    EXPECT_FALSE(service->isKbInputDefined());
}

TEST_F(VXUnicodeServiceTest, KeysTheTranslationCannotPlaceAreLeftUnlearned)
{
    auto service = VXUnicodeService::sharedInstance();
    VXKeyboardLayoutSource::shared().selectLayout({ "ru", "" });
    // A key code no layout knows: neither translation matches what was typed.
    auto event = ui::Event::key(ui::EventType::KeyDown, "\xd1\x8f", "\xd1\x8f", 200, Cmd);
    EXPECT_EQ(service->unicodeValuesForEvent(*event).character, 0);
    EXPECT_FALSE(service->isKbInputDefined());
}

TEST_F(VXUnicodeServiceTest, MenuKeyEquivalentWinsOverTheDispatcher)
{
    int performed = 0;
    auto item = menu->addItem("Batch", "batch:", "b");
    item->setKeyEquivalentModifierMask(Cmd);
    item->onAction = [&](ui::MenuItem&) { ++performed; };
    EXPECT_TRUE(press("b", 11, Cmd));
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(batchWindows, 0);
}

TEST_F(VXUnicodeServiceTest, TextFieldsKeepTheirKeys)
{
    document->state->setCurrentMode(kVXModeMain);
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 10, 100, 20));
    recorder->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_FALSE(VXKeyEventService::executeWithMainModel(document, VXMakeUnicodeValues(u'i', 0)));
    bool info = document->state->imageInfoAvailable();
    window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, "i", "i", 34, 0, window));
    EXPECT_EQ(document->state->imageInfoAvailable(), info);
}

TEST_F(VXUnicodeServiceTest, AnotherKeyWindowIsNoMatch)
{
    document->state->setCurrentMode(kVXModeMain);
    auto other = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100));
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(VXKeyEventService::executeWithMainModel(document, VXMakeUnicodeValues(u'i', 0)));
}

TEST_F(VXUnicodeServiceTest, WithNoWindowTheMenuMatchesWithoutDocument)
{
    window->close();
    window.reset();
    controller->removeDocument(document);
    ASSERT_FALSE(ui::Application::shared()->keyWindow());
    ASSERT_FALSE(menu->mainModel());

    auto key = [&](const char* c, uint16_t code, uint64_t flags) {
        return menu->performKeyEquivalent(*ui::Event::key(ui::EventType::KeyDown, c, c, code, flags));
    };
    EXPECT_TRUE(key("b", 11, Cmd));
    EXPECT_EQ(batchWindows, 1);
    // Rows without a mode test answer true and change nothing; mode rows find no mode.
    EXPECT_TRUE(key("h", 4, 0));
    EXPECT_TRUE(key("\t", 48, 0));
    EXPECT_FALSE(key(";", 41, 0));
    EXPECT_FALSE(key("/", 44, 0));
}

struct SwitchRow {
    const char* name;
    unsigned mode;
    bool answer;
    bool transit;
};

const SwitchRow kSwitchRows[] = {
    { "inTransit", kVXModeTransit, false, false },
    { "welcomeScreen", kVXModeWelcomeScreen, false, false },
    { "onboarding", kVXModeOnboarding, false, false },
    { "main", kVXModeMain, true, true },
    { "crop", kVXModeCrop, true, true },
    { "alreadyBrush", kVXModeBrush, true, false },
};

class VXSwitchToModeTest : public KeyTest, public ::testing::WithParamInterface<SwitchRow> {
};

TEST_P(VXSwitchToModeTest, RefusesOnlyTransitWelcomeAndOnboarding)
{
    const SwitchRow& row = GetParam();
    document->state->setCurrentMode(row.mode);
    int starts = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(kVXTransitStartNotification, document->state,
                                                                       [&](const base::Notification&) { ++starts; });
    VXKeyEventService service(document);
    EXPECT_EQ(service.switchToMode(kVXModeBrush), row.answer);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(starts, row.transit ? 1 : 0);
    if (row.transit) {
        EXPECT_EQ(document->state->currentMode(), kVXModeBrush);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, VXSwitchToModeTest, ::testing::ValuesIn(kSwitchRows),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

TEST_F(VXUnicodeServiceTest, ExtensionBuildDropsFullScreenBatchAndInvertKeys)
{
    giveDocumentAProcessor();
    setHost("-VXPhotoshopPluginOwner");
    VXKeyEventService::setExtensionBuild(true);
    auto& state = *document->state;
    state.setCurrentMode(kVXModeBrush);
    VXKeyEventService service(document);
    bool inverted = document->processor->editedLayer()->mask()->inverted();
    EXPECT_FALSE(service.handlingUnicodeValues(VXMakeUnicodeValues(u'f', 0)));
    EXPECT_FALSE(service.handlingUnicodeValues(VXMakeUnicodeValues(u'b', Cmd)));
    EXPECT_FALSE(service.handlingUnicodeValues(VXMakeUnicodeValues(u'i', Cmd)));
    EXPECT_FALSE(state.imageFullScreen());
    EXPECT_EQ(batchWindows, 0);
    EXPECT_EQ(document->processor->editedLayer()->mask()->inverted(), inverted);
    // Rotation does not ask for the plug-in host there.
    int orientation = document->processor->orientation();
    EXPECT_TRUE(service.handlingUnicodeValues(VXMakeUnicodeValues(u']', Cmd)));
    EXPECT_NE(document->processor->orientation(), orientation);
    VXKeyEventService::setExtensionBuild(false);
}
