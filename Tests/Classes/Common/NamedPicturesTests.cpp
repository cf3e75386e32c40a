// Every picture the code asks for by name is drawn and shipped in the bundle.
#include "TestPaths.h"

#include "Image.h"
#include "VXIPEffectsProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names written out in the sources where a picture is asked for: named images, cursors,
// the preset panel's group pictures and the views' picture-name members.
std::set<std::string> namesInSources()
{
    const std::regex patterns[] = {
        std::regex(R"re(Image::named\("([^"]+)")re"),
        std::regex(R"re([cC]ursorWithImageName\("([^"]+)")re"),
        std::regex(R"re(setImages\("([^"]+)",\s*"([^"]+)"\))re"),
        std::regex(R"re(\b(?:m_\w*ImageName|k\w*ImageName)\s*=\s*"([^"]+)")re"),
    };
    std::set<std::string> names;
    for (const char* folder : { "Classes", "Externals", "Helper Projects" }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(testpaths::source(folder))) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (const auto& pattern : patterns)
                for (auto it = std::sregex_iterator(source.begin(), source.end(), pattern); it != std::sregex_iterator(); ++it)
                    for (size_t g = 1; g < it->size(); ++g)
                        if ((*it)[g].matched)
                            names.insert((*it)[g].str());
        }
    }
    return names;
}

} // namespace

TEST(NamedPictures, EveryNameInTheSourcesIsInTheBundle)
{
    const std::set<std::string> names = namesInSources();
    // The scan finds the pictures it is meant to find.
    ASSERT_TRUE(names.count("picker_cursor"));
    ASSERT_TRUE(names.count("adjustment_icon_hover"));
    ASSERT_TRUE(names.count("search_icon"));
    for (const auto& name : names) {
        EXPECT_TRUE(std::filesystem::is_regular_file(gfx::Image::namedImageSearchPath() + "/" + name + ".svg")) << name;
        EXPECT_FALSE(gfx::Image::named(name, { 16, 16 }).isEmpty()) << name;
    }
}

TEST(NamedPictures, EveryFilterSamplePairIsInTheBundle)
{
    int pairs = 0;
    for (const auto& group : VXIPEffectsProvider::sharedEffectsProvider()->effectsInfo().asArray())
        for (const auto& entry : group["AdjustmentLayers"].asArray()) {
            if (!entry["InfoImageName"].isString())
                continue;
            ++pairs;
            for (const char* side : { "_before", "_after" })
                EXPECT_FALSE(gfx::Image::named(entry["InfoImageName"].asString() + side).isEmpty())
                    << entry["InfoImageName"].asString() << side;
        }
    EXPECT_GT(pairs, 0);
}
