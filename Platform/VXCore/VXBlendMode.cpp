#include "VXBlendMode.h"

#include "BlendFilter.h"

VXBlendMode::VXBlendMode()
    : m_identifier("Normal")
    , m_name("Normal")
{
}

VXBlendMode::VXBlendMode(std::string identifier, std::string name)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
{
}

const std::vector<std::shared_ptr<VXBlendMode>>& VXBlendMode::blendModeInstances()
{
    static const std::vector<std::shared_ptr<VXBlendMode>> modes = [] {
        using gfx::BlendMode;
        struct Entry {
            bool separator;
            BlendMode mode;
            const char* name;
        };
        const Entry entries[] = {
            { false, BlendMode::Normal, "Normal" },
            { true, BlendMode::Normal, "" },
            { false, BlendMode::Darken, "Darken" },
            { false, BlendMode::Multiply, "Multiply" },
            { false, BlendMode::ColorBurn, "Color Burn" },
            { true, BlendMode::Normal, "" },
            { false, BlendMode::Lighten, "Lighten" },
            { false, BlendMode::Screen, "Screen" },
            { true, BlendMode::Normal, "" },
            { false, BlendMode::Overlay, "Overlay" },
            { false, BlendMode::SoftLight, "Soft Light" },
            { false, BlendMode::HardLight, "Hard Light" },
            { true, BlendMode::Normal, "" },
            { false, BlendMode::Difference, "Difference" },
            { false, BlendMode::Subtract, "Subtract" },
            { true, BlendMode::Normal, "" },
            { false, BlendMode::Hue, "Hue" },
            { false, BlendMode::Color, "Color" },
            { false, BlendMode::Luminosity, "Luminosity" },
        };
        std::vector<std::shared_ptr<VXBlendMode>> list;
        for (const auto& e : entries)
            list.push_back(e.separator ? nullptr : std::make_shared<VXBlendMode>(gfx::blendModeName(e.mode), e.name));
        return list;
    }();
    return modes;
}

std::shared_ptr<VXBlendMode> VXBlendMode::blendModeWithIdentifier(const std::string& identifier)
{
    for (const auto& mode : blendModeInstances())
        if (mode && mode->identifier() == identifier)
            return mode;
    return nullptr;
}

std::shared_ptr<VXBlendMode> VXBlendMode::defaultBlendMode()
{
    return blendModeInstances().front();
}
