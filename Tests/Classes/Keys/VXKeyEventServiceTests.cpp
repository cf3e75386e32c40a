// Shortcuts through real key events: the document window, the main menu, the unicode
// service and the dispatcher together.

#include "KeyTestSupport.h"

#include "Controls/TextField.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using namespace keytest;

namespace {

constexpr uint64_t None = 0;
constexpr uint64_t Shift = 0x20000;
constexpr uint64_t Cmd = 0x100000;
constexpr uint64_t Fn = 0x800000;
constexpr uint64_t CapsLock = 0x10000;
constexpr uint64_t DeviceBits = 0x108;

// Row options.
enum : unsigned {
    PresetsHidden = 1,
    ZoomUnavailable = 2,
    NoProcessor = 4,
    German = 8,
    Photoshop = 16,
    Lightroom = 32,
};

struct Row {
    const char* name;
    unsigned mode;
    const char* key; // characters ignoring modifiers
    uint16_t keyCode;
    uint64_t flags;
    bool handled;
    const char* effect; // what changed, in the order the recorder lists it
    unsigned options = 0;
};

std::string arrow(char32_t c)
{
    std::string s;
    s += char(0xe0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3f));
    s += char(0x80 | (c & 0x3f));
    return s;
}

const std::string kLeft = arrow(0xF702), kRight = arrow(0xF703), kUp = arrow(0xF700), kDown = arrow(0xF701);

const Row kRows[] = {
    // Tab, compare, unedited image, mask display
    { "tab_main", 2, "\t", 48, None, true, "post Tab" },
    { "tab_welcome", 100, "\t", 48, None, true, "post Tab" },
    { "tab_withShift", 2, "\t", 48, Shift, false, "" },
    { "tab_onboarding", 99, "\t", 48, None, false, "" },
    { "semicolon_main", 2, ";", 41, None, true, "post Semicolon" },
    { "semicolon_denoise", 6, ";", 41, None, true, "post Semicolon" },
    { "semicolon_brush", 1, ";", 41, None, false, "" },
    { "backslash_main", 2, "\\", 42, None, true, "post Backslash" },
    { "backslash_transform", 4, "\\", 42, None, false, "" },
    { "backslash_crop", 7, "\\", 42, None, false, "" },
    { "backslash_welcome", 100, "\\", 42, None, false, "" },
    { "slash_brush", 1, "/", 44, None, true, "showMask" },
    { "slash_radial", 10, "/", 44, None, true, "showMask" },
    { "slash_welcome", 100, "/", 44, None, true, "showMask" },
    { "slash_main", 2, "/", 44, None, false, "" },
    // Zoom
    { "zoomIn_main", 2, "=", 24, Cmd, true, "zoom 0" },
    { "zoomIn_unavailable", 2, "=", 24, Cmd, true, "zoom 2147483647", ZoomUnavailable },
    { "zoomIn_shiftedPlus", 2, "+", 24, Cmd | Shift, false, "" },
    { "zoomOut_brush", 1, "-", 27, Cmd, true, "zoom 1" },
    { "zoomOut_unavailable", 2, "-", 27, Cmd, true, "zoom 2147483647", ZoomUnavailable },
    { "fit_main", 2, "0", 29, Cmd, true, "zoom 3" },
    { "actualSize_main", 2, "1", 18, Cmd, true, "zoom 2" },
    { "zoomIn_crop", 7, "=", 24, Cmd, false, "" },
    { "zoomIn_gradient", 9, "=", 24, Cmd, false, "" },
    { "zoomOut_radial", 10, "-", 27, Cmd, false, "" },
    { "fit_welcome", 100, "0", 29, Cmd, false, "" },
    // Arrows (the display gives function-key characters; the key position decides)
    { "left_presetsShown", 2, kLeft.c_str(), 123, Fn, true, "post LeftOrRight left" },
    { "right_presetsShown", 2, kRight.c_str(), 124, Fn, true, "post LeftOrRight right" },
    { "left_presetsHidden", 2, kLeft.c_str(), 123, Fn, false, "", PresetsHidden },
    { "left_withShift", 2, kLeft.c_str(), 123, Fn | Shift, false, "" },
    { "up_shift", 2, kUp.c_str(), 126, Fn | Shift, true, "post UpOrDown 30" },
    { "down_shiftCommand", 1, kDown.c_str(), 125, Fn | Shift | Cmd, true, "post UpOrDown 31" },
    { "up_plain", 2, kUp.c_str(), 126, Fn, false, "" },
    // Brush size and softness, then rotation
    { "leftBracket_brush", 1, "[", 33, None, true, "brushRadius-" },
    { "rightBracket_brush", 1, "]", 30, None, true, "brushRadius+" },
    { "leftBrace_brush", 1, "{", 33, Shift, true, "brushSoftness-" },
    { "rightBrace_brush", 1, "}", 30, Shift, true, "brushSoftness+" },
    { "leftBracket_clone", 3, "[", 33, None, true, "cloneRadius-" },
    { "rightBrace_clone", 3, "}", 30, Shift, true, "cloneSoftness+" },
    { "rightBracket_erase", 5, "]", 30, None, true, "eraseRadius+" },
    { "leftBrace_erase", 5, "{", 33, Shift, false, "" },
    { "leftBracket_main", 2, "[", 33, None, false, "" },
    { "rotateLeft_brush", 1, "[", 33, Cmd, true, "rotate left" },
    { "rotateRight_main", 2, "]", 30, Cmd, true, "rotate right" },
    { "rotateRight_welcome", 100, "]", 30, Cmd, true, "", NoProcessor },
    { "rotate_crop", 7, "[", 33, Cmd, false, "" },
    { "rotate_photoshop", 2, "[", 33, Cmd, false, "", Photoshop },
    { "rotate_lightroom", 2, "[", 33, Cmd, true, "rotate left", Lightroom },
    // Batch and mode keys
    { "batch_standalone", 2, "b", 11, Cmd, true, "batch" },
    { "batch_pluginFallsToBrushRow", 2, "b", 11, Cmd, false, "", Lightroom },
    { "brush_main", 2, "b", 11, None, true, "transit 1" },
    { "brush_welcome", 100, "b", 11, None, false, "" },
    { "brush_inTransit", 500, "b", 11, None, false, "" },
    { "crop_main", 2, "c", 8, None, true, "transit 7" },
    { "crop_photoshop", 2, "c", 8, None, false, "", Photoshop },
    { "crop_lightroom", 2, "c", 8, None, true, "transit 7", Lightroom },
    { "denoise_main", 2, "d", 2, Cmd, true, "transit 6" },
    { "denoise_plain", 2, "d", 2, None, false, "" },
    { "erase_main", 2, "e", 14, Cmd, true, "transit 5" },
    { "fullScreen_main", 2, "f", 3, None, true, "fullScreen" },
    { "fullScreen_brush", 1, "f", 3, None, true, "transit 2, fullScreen" },
    { "fullScreen_crop", 7, "f", 3, None, false, "" },
    { "gradient_main", 2, "g", 5, None, true, "transit 9" },
    { "gradient_welcome", 100, "g", 5, None, false, "" },
    { "main_brush", 1, "h", 4, None, true, "transit 2" },
    { "main_alreadyMain", 2, "h", 4, None, true, "" },
    { "main_maskedBits", 1, "h", 4, CapsLock | DeviceBits, true, "transit 2" },
    { "info_main", 2, "i", 34, None, true, "info" },
    { "info_welcome", 100, "i", 34, None, true, "info", NoProcessor },
    { "info_onboarding", 99, "i", 34, None, false, "" },
    { "invertMask_brush", 1, "i", 34, Cmd, true, "invert" },
    { "invertMask_main", 2, "i", 34, Cmd, false, "" },
    { "clipping_main", 2, "j", 38, None, true, "clipped" },
    { "clone_main", 2, "j", 38, Cmd, true, "transit 3" },
    { "radial_main", 2, "r", 15, None, true, "transit 10" },
    { "transform_main", 2, "t", 17, Cmd, true, "transit 4" },
    { "transform_welcome", 100, "t", 17, Cmd, false, "" },
    { "undo_main", 2, "z", 6, Cmd, true, "undo" },
    { "redo_main", 2, "Z", 6, Cmd | Shift, true, "redo" },
    { "z_plain", 2, "z", 6, None, false, "" },
    { "unlistedKey", 2, "q", 12, None, false, "" },
    // German keyboard on a German system: keys where the US shortcut keys sit
    { "de_oUmlaut_compares", 2, "\xc3\xb6", 41, None, true, "post Semicolon", German },
    { "de_hash_unedited", 2, "#", 42, None, true, "post Backslash", German },
    { "de_minus_showMask", 1, "-", 44, None, true, "showMask", German },
    { "de_plus_enlarges", 1, "+", 30, None, true, "brushRadius+", German },
    { "de_star_softer", 1, "*", 30, Shift, true, "brushSoftness+", German },
    { "de_uUmlaut_shrinks", 1, "\xc3\xbc", 33, None, true, "brushRadius-", German },
    { "de_shiftUUmlaut_harder", 1, "\xc3\x9c", 33, Shift, true, "brushSoftness-", German },
    { "de_commandComma_rotatesLeft", 2, ",", 43, Cmd, true, "rotate left", German },
    { "de_commandPeriod_rotatesRight", 2, ".", 47, Cmd, true, "rotate right", German },
    { "de_commandPlus_zoomsIn", 2, "+", 30, Cmd, true, "zoom 0", German },
    { "de_commandMinus_zoomsOut", 2, "-", 44, Cmd, true, "zoom 1", German },
    { "en_oUmlaut_nothing", 2, "\xc3\xb6", 41, None, false, "" },
    { "en_hash_nothing", 2, "#", 42, None, false, "" },
};

// What a key can change, read before and after it.
struct Snapshot {
    bool showMask, info, clipped, fullScreen;
    double brushRadius, brushSoftness, cloneRadius, cloneSoftness, eraseRadius;
    int orientation, historyLevel;
    std::vector<std::string> historySteps;
    bool inverted;
};

std::string sign(double before, double after, const char* name)
{
    if (after == before)
        return {};
    return std::string(name) + (after > before ? "+" : "-");
}

} // namespace

class VXKeyDispatchTableTest : public KeyTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        KeyTest::SetUp();
        const Row& row = GetParam();
        if (!(row.options & NoProcessor))
            giveDocumentAProcessor();
        if (row.options & Photoshop)
            setHost("-VXPhotoshopPluginOwner");
        if (row.options & Lightroom)
            setHost("-VXLightroomPluginOwner");
        if (row.options & German) {
            base::Locale::setLanguageCodeForTesting("de");
            VXKeyboardLayoutSource::shared().selectLayout({ "de", "" });
        }
        auto& state = *document->state;
        state.setPresetsVisible(!(row.options & PresetsHidden));
        state.setZoomInAvailable(!(row.options & ZoomUnavailable));
        state.setZoomOutAvailable(!(row.options & ZoomUnavailable));
        state.setClippedPixelsModeAvailable(true);
        state.brushSettings()->setBrushRadius(60);
        state.brushSettings()->setSoftness(50);
        state.cloneAndStampSettings()->setBrushRadius(60);
        state.cloneAndStampSettings()->setSoftness(50);
        state.eraseSettings()->setBrushRadius(60);
        state.setCurrentMode(row.mode);
        base::RunLoop::main().runUntilIdle();

        auto& center = base::NotificationCenter::defaultCenter();
        const std::pair<std::string, std::string> posts[] = {
            { kVXKeyTABDidClickNotification, "Tab" },
            { VXKeySemicolonDidPressNotification, "Semicolon" },
            { VXKeyBackslashDidPressNotification, "Backslash" },
            { VXKeyLeftOrRightArrowDidPressNotification, "LeftOrRight" },
            { VXKeyUpOrDownArrowDidPressNotification, "UpOrDown" },
        };
        for (const auto& [name, shortName] : posts) {
            tokens.push_back(center.addObserver(name, document->state, [this, shortName](const base::Notification& n) {
                std::string entry = "post " + shortName;
                if (const auto& left = n.userInfo[kVXNotificationUserInfo]; left.isBool())
                    entry += left.asBool() ? " left" : " right";
                if (const auto& code = n.userInfo[VXNotificationUserInfoNSEventKeyCode]; code.isInteger())
                    entry += " " + std::to_string(code.asInt());
                events.push_back(entry);
            }));
        }
        tokens.push_back(center.addObserver(kVXTransitStartNotification, document->state, [this](const base::Notification& n) {
            events.push_back("transit " + std::to_string(n.userInfo[kVXToMode].asInt()));
        }));
        tokens.push_back(center.addObserver(kVXPreviewDidSelectedZoomNotification, document->state,
                                            [this](const base::Notification& n) {
                                                events.push_back("zoom " + std::to_string(n.userInfo[kVXZoomTypeKey].asInt()));
                                            }));
    }

    void TearDown() override
    {
        tokens.clear();
        KeyTest::TearDown();
    }

    Snapshot snapshot()
    {
        auto& state = *document->state;
        Snapshot s {};
        s.showMask = state.brushSettings()->showMask();
        s.info = state.imageInfoAvailable();
        s.clipped = state.isClippedPixelsShown();
        s.fullScreen = state.imageFullScreen();
        s.brushRadius = state.brushSettings()->brushRadius();
        s.brushSoftness = state.brushSettings()->softness();
        s.cloneRadius = state.cloneAndStampSettings()->brushRadius();
        s.cloneSoftness = state.cloneAndStampSettings()->softness();
        s.eraseRadius = state.eraseSettings()->brushRadius();
        s.orientation = document->processor ? document->processor->orientation() : 0;
        s.historyLevel = document->history ? document->history->currentLevelOfHistory() : 0;
        for (int i = 0; document->history && i < document->history->levelsOfHistory(); ++i)
            s.historySteps.push_back(document->history->actionNameOfLevel(i) + "/"
                                     + document->history->additionalInfoOfLevel(i));
        auto layer = document->processor ? document->processor->editedLayer() : nullptr;
        s.inverted = layer && layer->mask()->inverted();
        return s;
    }

    // Orientation codes of a quarter turn left (operation 0) and right (1) from upright.
    static int orientationAfter(int operation)
    {
        auto processor = VXKavoProcessor::create();
        processor->rotateFlip(operation);
        return processor->orientation();
    }

    std::string describe(const Snapshot& a, const Snapshot& b)
    {
        std::vector<std::string> parts = events;
        auto add = [&](const std::string& part) {
            if (!part.empty())
                parts.push_back(part);
        };
        if (a.showMask != b.showMask)
            add("showMask");
        add(sign(a.brushRadius, b.brushRadius, "brushRadius"));
        add(sign(a.brushSoftness, b.brushSoftness, "brushSoftness"));
        add(sign(a.cloneRadius, b.cloneRadius, "cloneRadius"));
        add(sign(a.cloneSoftness, b.cloneSoftness, "cloneSoftness"));
        add(sign(a.eraseRadius, b.eraseRadius, "eraseRadius"));
        if (a.info != b.info)
            add("info");
        if (a.clipped != b.clipped)
            add("clipped");
        if (a.fullScreen != b.fullScreen)
            add("fullScreen");
        if (a.orientation != b.orientation)
            add(b.orientation == orientationAfter(0) ? "rotate left"
                    : b.orientation == orientationAfter(1) ? "rotate right" : "rotate ?");
        if (a.inverted != b.inverted)
            add("invert");
        // An edit adds a step in place of the undone one; undo and redo keep the steps.
        if (a.historySteps == b.historySteps && b.historyLevel < a.historyLevel)
            add("undo");
        if (a.historySteps == b.historySteps && b.historyLevel > a.historyLevel)
            add("redo");
        if (batchWindows)
            add("batch");
        std::string out;
        for (const auto& p : parts)
            out += (out.empty() ? "" : ", ") + p;
        return out;
    }

    std::vector<base::ObservationToken> tokens;
    std::vector<std::string> events;
};

TEST_P(VXKeyDispatchTableTest, KeyTakesItsRow)
{
    const Row& row = GetParam();
    Snapshot before = snapshot();
    bool handled = press(row.key, row.keyCode, row.flags);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(handled, row.handled);
    EXPECT_EQ(describe(before, snapshot()), row.effect);
}

INSTANTIATE_TEST_SUITE_P(Rows, VXKeyDispatchTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
