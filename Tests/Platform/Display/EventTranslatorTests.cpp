#include "EventTranslator.h"

#include "Clock.h"
#include "Controls/KeyInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using display::EventTranslator;
using ui::EventType;
namespace Mod = ui::ModifierFlags;

constexpr uint32_t kWindowID = 7;

// One window 200 x 100 points shown at two SDL units per point.
class EventTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(std::make_shared<base::ManualClock>(1.0));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 100));
        translator = std::make_unique<EventTranslator>([this](uint32_t id) {
            return id == kWindowID ? display::InputTarget { window, 2.0 } : display::InputTarget {};
        });
        translator->modifierState = [this] { return modifiers; };
    }

    void TearDown() override { base::Clock::setShared(nullptr); }

    std::vector<ui::EventPtr> feed(const std::vector<SDL_Event>& events)
    {
        std::vector<ui::EventPtr> out;
        for (auto& e : events) {
            auto some = translator->translate(e);
            out.insert(out.end(), some.begin(), some.end());
        }
        auto rest = translator->flush();
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

    static SDL_Event button(uint32_t type, uint8_t which, int x, int y, uint8_t clicks)
    {
        SDL_Event e {};
        e.button.type = type;
        e.button.windowID = kWindowID;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = clicks;
        return e;
    }

    static SDL_Event motion(int x, int y, uint32_t state)
    {
        SDL_Event e {};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.windowID = kWindowID;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = 4;
        e.motion.yrel = -6;
        e.motion.state = state;
        return e;
    }

    static SDL_Event wheel(float x, float y, uint32_t direction = SDL_MOUSEWHEEL_NORMAL)
    {
        SDL_Event e {};
        e.wheel.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = kWindowID;
        e.wheel.preciseX = x;
        e.wheel.preciseY = y;
        e.wheel.x = int(x);
        e.wheel.y = int(y);
        e.wheel.direction = direction;
        e.wheel.mouseX = 100;
        e.wheel.mouseY = 40;
        return e;
    }

    static SDL_Event key(uint32_t type, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = 0)
    {
        SDL_Event e {};
        e.key.type = type;
        e.key.windowID = kWindowID;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }

    static SDL_Event text(const char* utf8)
    {
        SDL_Event e {};
        e.text.type = SDL_TEXTINPUT;
        e.text.windowID = kWindowID;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        return e;
    }

    ui::WindowPtr window;
    std::unique_ptr<EventTranslator> translator;
    uint16_t modifiers = 0;
};

struct ModifierCase {
    std::string name;
    uint16_t sdl;
    uint64_t flags;
};

class ModifierMapping : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(ModifierMapping, MapsToTheDocumentedMasks)
{
    EXPECT_EQ(EventTranslator::modifierFlags(GetParam().sdl), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifierMapping,
    ::testing::Values(ModifierCase { "CtrlIsCommand", KMOD_LCTRL, Mod::Command },
                      ModifierCase { "RightCtrlIsCommand", KMOD_RCTRL, 0x100000 },
                      ModifierCase { "AltIsOption", KMOD_LALT, 0x80000 },
                      ModifierCase { "SuperIsControl", KMOD_RGUI, 0x40000 },
                      ModifierCase { "ShiftIsShift", KMOD_LSHIFT, 0x20000 },
                      ModifierCase { "CapsLock", KMOD_CAPS, Mod::CapsLock },
                      ModifierCase { "Combined", uint16_t(KMOD_LCTRL | KMOD_RSHIFT | KMOD_NUM), Mod::Command | Mod::Shift },
                      ModifierCase { "None", 0, 0 }),
    [](const ::testing::TestParamInfo<ModifierCase>& info) { return info.param.name; });

TEST_F(EventTranslatorTest, MouseButtonsArriveInPointsYUpWithClickCounts)
{
    modifiers = KMOD_LALT;
    auto events = feed({ button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 20, 40, 2),
                         button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 200, 1),
                         button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0, 1) });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->type(), EventType::LeftMouseDown);
    EXPECT_EQ(events[0]->locationInWindow(), ui::Point(10, 80));
    EXPECT_EQ(events[0]->clickCount(), 2);
    EXPECT_EQ(events[0]->pressure(), 1.0f);
    EXPECT_EQ(events[0]->modifierFlags(), Mod::Option);
    EXPECT_EQ(events[0]->window(), window);
    EXPECT_EQ(events[1]->type(), EventType::RightMouseUp);
    EXPECT_EQ(events[1]->locationInWindow(), ui::Point(0, 0));
    EXPECT_EQ(events[2]->type(), EventType::OtherMouseDown);
    EXPECT_EQ(events[2]->buttonNumber(), 2);
}

// SDL counts presses soon after each other at about the same place as one series of
// clicks. A press whose button then dragged the pointer away (and back, or let go of it
// away) ended its series: the next press is a first click, and one soon after that a
// second. Wandering within a few points while held keeps a double click a double click.
TEST_F(EventTranslatorTest, APressAfterADragStartsANewClickCount)
{
    auto clicksOf = [](const std::vector<ui::EventPtr>& events) {
        std::vector<int> counts;
        for (const auto& e : events)
            if (e->type() == EventType::LeftMouseDown)
                counts.push_back(e->clickCount());
        return counts;
    };
    // Dragged away with the button held and back: SDL's 2 and 3 are a new 1 and 2.
    EXPECT_EQ(clicksOf(feed({ button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 40, 1), motion(40, 80, SDL_BUTTON_LMASK),
                              motion(40, 42, SDL_BUTTON_LMASK), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 42, 1),
                              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 40, 2),
                              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 40, 2),
                              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 40, 3) })),
              (std::vector<int> { 1, 1, 2 }));
    // Let go of away from the press, with no motion reported on the way.
    EXPECT_EQ(clicksOf(feed({ button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 90, 40, 3),
                              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 40, 4) })),
              (std::vector<int> { 1 }));
    // A double click whose press wandered three points (six SDL units) stays one.
    EXPECT_EQ(clicksOf(feed({ button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 40, 4),
                              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, 1), motion(16, 10, SDL_BUTTON_LMASK),
                              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 16, 10, 1),
                              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 10, 2) })),
              (std::vector<int> { 1, 2 }));
}

TEST_F(EventTranslatorTest, MotionWithAButtonHeldIsADragEvenOutsideTheWindow)
{
    auto events = feed({ motion(-30, 250, SDL_BUTTON_LMASK), motion(10, 10, 0), motion(10, 10, SDL_BUTTON_RMASK) });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->type(), EventType::LeftMouseDragged);
    EXPECT_EQ(events[0]->locationInWindow(), ui::Point(-15, -25));
    EXPECT_EQ(events[0]->deltaX(), 2);
    EXPECT_EQ(events[0]->deltaY(), -3);
    EXPECT_EQ(events[1]->type(), EventType::MouseMoved);
    EXPECT_EQ(events[2]->type(), EventType::RightMouseDragged);
}

// Input that piled up: each run of motion becomes its newest position with the whole way
// moved; a press, a release, a key or a change of the buttons held ends a run, and nothing
// but motion is ever merged or dropped.
TEST_F(EventTranslatorTest, PiledUpMotionIsMergedToItsNewestPositionAndNothingElseIsDropped)
{
    auto at = [](int x, int y, uint32_t state) {
        SDL_Event e = motion(x, y, state);
        e.motion.xrel = 1;
        e.motion.yrel = 2;
        return e;
    };
    std::deque<SDL_Event> events { at(1, 1, 0), at(2, 2, 0),
                                   button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2, 1),
                                   at(3, 3, SDL_BUTTON_LMASK), at(4, 4, SDL_BUTTON_LMASK), at(5, 5, SDL_BUTTON_LMASK),
                                   key(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL),
                                   at(6, 6, SDL_BUTTON_LMASK), at(7, 7, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK),
                                   button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 7, 1),
                                   key(SDL_KEYUP, SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL) };
    events[3].motion.windowID = kWindowID + 1; // another window ends the run too
    EventTranslator::coalescePointerMotion(events);

    std::vector<std::string> kept;
    for (const auto& e : events) {
        if (e.type == SDL_MOUSEMOTION)
            kept.push_back("move " + std::to_string(e.motion.x) + " by " + std::to_string(e.motion.xrel) + ","
                           + std::to_string(e.motion.yrel));
        else
            kept.push_back(e.type == SDL_MOUSEBUTTONDOWN ? "press" : e.type == SDL_MOUSEBUTTONUP ? "release"
                               : e.type == SDL_KEYDOWN                                           ? "key down"
                                                                                                 : "key up");
    }
    EXPECT_EQ(kept, (std::vector<std::string> { "move 2 by 2,4", "press", "move 3 by 1,2", "move 5 by 2,4", "key down",
                                                "move 6 by 1,2", "move 7 by 1,2", "release", "key up" }));
}

TEST_F(EventTranslatorTest, WheelNotchesAreLinesAndFractionsArePrecisePoints)
{
    auto events = feed({ wheel(0, 1), wheel(0.5f, -0.25f), wheel(0, 1, SDL_MOUSEWHEEL_FLIPPED) });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0]->hasPreciseScrollingDeltas());
    EXPECT_EQ(events[0]->scrollingDeltaY(), 1);
    EXPECT_EQ(events[0]->locationInWindow(), ui::Point(50, 80));
    EXPECT_TRUE(events[1]->hasPreciseScrollingDeltas());
    EXPECT_DOUBLE_EQ(events[1]->scrollingDeltaX(), -5); // to the right scrolls towards the right edge
    EXPECT_DOUBLE_EQ(events[1]->scrollingDeltaY(), -2.5);
    EXPECT_EQ(events[2]->scrollingDeltaY(), -1);
}

TEST_F(EventTranslatorTest, AKeyAndItsTextBecomeOneKeyDown)
{
    auto events = feed({ key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
                         key(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H, KMOD_LSHIFT), text("H"),
                         key(SDL_KEYUP, SDLK_h, SDL_SCANCODE_H, KMOD_LSHIFT) });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->type(), EventType::FlagsChanged);
    EXPECT_EQ(events[0]->modifierFlags(), Mod::Shift);
    EXPECT_EQ(events[1]->type(), EventType::KeyDown);
    EXPECT_EQ(events[1]->characters(), "H");
    EXPECT_EQ(events[1]->keyCode(), 4);
    EXPECT_EQ(events[1]->modifierFlags(), Mod::Shift);
    EXPECT_EQ(events[2]->type(), EventType::KeyUp);
    EXPECT_EQ(events[2]->characters(), "H");
}

TEST_F(EventTranslatorTest, ShortcutsCarryTheKeyWithoutWaitingForText)
{
    auto events = translator->translate(key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->characters(), "c");
    EXPECT_EQ(events[0]->keyCode(), 8);
    EXPECT_EQ(events[0]->modifierFlags(), Mod::Command);
}

// Ctrl with a symbol key: SDL sends the press and then the symbol as text. The press is the
// shortcut; its text must not come again as a second key (a zoom key would step twice).
struct ShortcutTextCase {
    std::string name;
    std::vector<SDL_Event> events;
    std::vector<std::string> expected; // key events as "down =", "up =", plus "moved"
};

class ShortcutText : public EventTranslatorTest, public ::testing::WithParamInterface<ShortcutTextCase> {
public:
    using EventTranslatorTest::key;
    using EventTranslatorTest::motion;
    using EventTranslatorTest::text;
    static SDL_Event repeated(SDL_Event e)
    {
        e.key.repeat = 1;
        return e;
    }
};

TEST_P(ShortcutText, GivesOneKeyDownPerPress)
{
    modifiers = KMOD_LCTRL;
    std::vector<std::string> seen;
    for (const auto& event : feed(GetParam().events)) {
        if (event->type() == EventType::MouseMoved)
            seen.push_back("moved");
        else if (event->type() == EventType::KeyDown || event->type() == EventType::KeyUp)
            seen.push_back(std::string(event->type() == EventType::KeyDown ? "down " : "up ") + event->characters()
                           + ((event->modifierFlags() & Mod::Command) ? " ctrl" : ""));
    }
    EXPECT_EQ(seen, GetParam().expected);
}

using S = ShortcutText;

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutText,
    ::testing::Values(
        ShortcutTextCase { "CtrlEquals",
                           { S::key(SDL_KEYDOWN, SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL), S::text("="),
                             S::key(SDL_KEYUP, SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL) },
                           { "down = ctrl", "up = ctrl" } },
        ShortcutTextCase { "CtrlMinusHeldRepeats",
                           { S::key(SDL_KEYDOWN, SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL), S::text("-"),
                             S::repeated(S::key(SDL_KEYDOWN, SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL)), S::text("-") },
                           { "down - ctrl", "down - ctrl" } },
        ShortcutTextCase { "TypingAfterAShortcut",
                           { S::key(SDL_KEYDOWN, SDLK_0, SDL_SCANCODE_0, KMOD_LCTRL), S::text("0"),
                             S::key(SDL_KEYUP, SDLK_0, SDL_SCANCODE_0, KMOD_LCTRL), S::key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A),
                             S::text("a") },
                           { "down 0 ctrl", "up 0 ctrl", "down a" } },
        ShortcutTextCase { "ComposedTextAfterAShortcutAndAMove",
                           { S::key(SDL_KEYDOWN, SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL), S::motion(10, 10, 0),
                             S::text("\xC3\xA9") },
                           { "down = ctrl", "moved", "down \xC3\xA9 ctrl" } }),
    [](const ::testing::TestParamInfo<ShortcutTextCase>& info) { return info.param.name; });

TEST_F(EventTranslatorTest, KeypadShortcutsCarryTheCharacterTheKeyShows)
{
    const struct {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        const char* character;
    } keys[] = { { SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, "+" },
                 { SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, "-" },
                 { SDLK_KP_0, SDL_SCANCODE_KP_0, "0" },
                 { SDLK_KP_1, SDL_SCANCODE_KP_1, "1" } };
    for (const auto& k : keys) {
        auto events = translator->translate(key(SDL_KEYDOWN, k.sym, k.scancode, KMOD_LCTRL));
        ASSERT_EQ(events.size(), 1u) << k.character;
        EXPECT_EQ(events[0]->charactersIgnoringModifiers(), k.character);
        EXPECT_EQ(events[0]->modifierFlags() & ~Mod::NumericPad, Mod::Command) << k.character;
        EXPECT_TRUE(events[0]->modifierFlags() & Mod::NumericPad) << k.character;
    }
}

TEST_F(EventTranslatorTest, KeysThatTypeNothingCarryTheirKeyCharacters)
{
    auto events = feed({ key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT), key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN),
                         key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE) });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->characters(), ui::Key::utf8(ui::Key::LeftArrow));
    EXPECT_EQ(events[0]->keyCode(), 123);
    EXPECT_TRUE(events[0]->modifierFlags() & Mod::Function);
    EXPECT_EQ(events[1]->characters(), "\r");
    EXPECT_EQ(events[1]->keyCode(), 36);
    EXPECT_EQ(events[2]->characters(), ui::Key::utf8(ui::Key::Backspace));
}

TEST_F(EventTranslatorTest, ComposedTextAloneAndDeadKeys)
{
    // A dead key types nothing; the composed character then comes as text of its own.
    auto events = feed({ key(SDL_KEYDOWN, SDLK_UNKNOWN, SDL_SCANCODE_APOSTROPHE), key(SDL_KEYUP, SDLK_UNKNOWN, SDL_SCANCODE_APOSTROPHE),
                         text("\xC3\xA9") });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->type(), EventType::KeyDown);
    EXPECT_EQ(events[0]->characters(), "");
    EXPECT_EQ(events[1]->type(), EventType::KeyUp);
    EXPECT_EQ(events[2]->type(), EventType::KeyDown);
    EXPECT_EQ(events[2]->characters(), "\xC3\xA9");
    EXPECT_EQ(events[2]->keyCode(), 0);
}

} // namespace
