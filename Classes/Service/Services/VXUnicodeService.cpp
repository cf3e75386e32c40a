#include "Service/Services/VXUnicodeService.h"

#include "Service/Services/VXKeyboardLayoutSource.h"

#include "Event.h"
#include "Locale.h"
#include "Log.h"
#include "Modal/MenuItem.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "VXSString.h"

#include <mutex>

const std::string kVXKbInputTypeCurrentKey = "kVXKbInputTypeCurrentKey";

namespace {

// Decodes the UTF-8 text into code points (invalid bytes end the text).
std::u32string codePoints(const std::string& text)
{
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            break;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1f) : length == 3 ? (b & 0x0f) : (b & 0x07);
        for (int k = 1; k < length; ++k) {
            auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xc0) != 0x80)
                return out;
            c = (c << 6) | (cont & 0x3f);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

bool isUppercaseLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3a9 && c != 0x3a2)
        || (c >= 0x400 && c <= 0x42f);
}

char32_t lowercase(char32_t c)
{
    if (!isUppercaseLetter(c))
        return c;
    if (c >= 0x400 && c <= 0x40f)
        return c + 0x50;
    return c + 0x20;
}

uint16_t firstUnit(char32_t c)
{
    if (c > 0xffff)
        return static_cast<uint16_t>(0xd800 + ((c - 0x10000) >> 10));
    return static_cast<uint16_t>(c);
}

} // namespace

uint16_t VXLowercaseFirstUnit(const std::string& text)
{
    std::u32string points = codePoints(text);
    return points.empty() ? 0 : firstUnit(lowercase(points.front()));
}

std::u16string createStringForKey(uint16_t keyCode, bool useCurrent)
{
    auto& source = VXKeyboardLayoutSource::shared();
    VXKeyboardLayoutName layout = useCurrent ? source.currentLayout() : source.currentASCIICapableLayout();
    uint16_t c = VXKeyboardLayoutSource::characterForKeyCode(layout, keyCode);
    return c ? std::u16string(1, static_cast<char16_t>(c)) : std::u16string();
}

std::shared_ptr<VXUnicodeService> VXUnicodeService::sharedInstance()
{
    static std::once_flag once;
    static std::shared_ptr<VXUnicodeService> instance;
    std::call_once(once, [] { instance = std::make_shared<VXUnicodeService>(); });
    return instance;
}

VXUnicodeService::VXUnicodeService()
{
    m_kbInputTypeCurrent = base::UserDefaults::standard().boolForKey(kVXKbInputTypeCurrentKey);
    base::NotificationCenter::defaultCenter().addObserver(this, kVXKeyboardSelectionDidChangeNotification, nullptr,
                                                          [this](const base::Notification&) {
                                                              keyboardSelectionDidChange();
                                                          });
}

VXUnicodeService::~VXUnicodeService()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXUnicodeService::keyboardSelectionDidChange()
{
    m_kbInputDefined = false;
}

void VXUnicodeService::reset()
{
    m_kbInputDefined = false;
    m_kbInputTypeCurrent = base::UserDefaults::standard().boolForKey(kVXKbInputTypeCurrentKey);
}

VXUnicodeValues VXUnicodeService::unicodeValuesForEvent(const ui::Event& event)
{
    const std::string& ignoring = event.charactersIgnoringModifiers();
    uint16_t unit = VXSString::unicode(ignoring);
    uint16_t character = 0;
    if (ignoring.empty()) {
        character = 0;
    } else if (unit <= 255) {
        character = VXLowercaseFirstUnit(ignoring);
    } else {
        // A key of a non-Latin layout, or a function key: what the key's position types.
        std::u16string translated = createStringForKey(event.keyCode(), m_kbInputTypeCurrent);
        bool exactlyCommand = (event.modifierFlags() & 0xffff0000) == kVXCommandKeyMask;
        if (!m_kbInputDefined && exactlyCommand) {
            // A Command key on a layout not learned yet: the characters the desktop gave the
            // command say which layout it translates command keys with.
            char16_t typed = static_cast<char16_t>(VXSString::unicode(event.characters()));
            if (!translated.empty() && translated.front() == typed) {
                m_kbInputDefined = true;
            } else {
                bool other = !m_kbInputTypeCurrent;
                m_kbInputTypeCurrent = other;
                translated = createStringForKey(event.keyCode(), other);
                if (!translated.empty() && translated.front() == typed) {
                    base::UserDefaults::standard().setBool(other, kVXKbInputTypeCurrentKey);
                    m_kbInputDefined = true;
                } else {
                    VXLogWarning("keyboard undefine");
                }
            }
        }
        character = translated.empty() ? 0 : translated.front();
    }
    return localizedUnicodeValues(VXMakeUnicodeValues(character, event.modifierFlags()));
}

VXUnicodeValues VXUnicodeService::unicodeValuesForMenuItem(const ui::MenuItem& item)
{
    const std::string& key = item.keyEquivalent();
    uint64_t mask = item.keyEquivalentModifierMask();
    bool onlyUppercase = true;
    for (char32_t c : codePoints(key))
        if (!isUppercaseLetter(c))
            onlyUppercase = false;
    if (onlyUppercase)
        mask |= kVXShiftKeyMask;
    return localizedUnicodeValues(VXMakeUnicodeValues(VXLowercaseFirstUnit(key), mask));
}

VXUnicodeValues VXUnicodeService::localizedUnicodeValues(VXUnicodeValues values) const
{
    if (base::Locale::languageCode() != "de")
        return values;
    const uint64_t m = values.modifiers;
    const bool none = m == 0;
    const bool shift = m == kVXShiftKeyMask;
    const bool command = m == kVXCommandKeyMask;
    uint16_t c = values.character;
    switch (c) {
    case u'#':
        if (none)
            c = u'\\';
        break;
    case u'*':
        if (shift)
            c = u']';
        break;
    case u'+':
        if (none || shift)
            c = u']';
        break;
    case u',':
        if (command)
            c = u'[';
        break;
    case u'-':
        if (none)
            c = u'/';
        break;
    case u'.':
        if (command)
            c = u']';
        break;
    case 0xf6: // ö
        if (none)
            c = u';';
        break;
    case 0xfc: // ü
        if (none || shift)
            c = u'[';
        break;
    default:
        break;
    }
    values.character = c;
    return values;
}
