// The filter plug-in end to end: the test host loads the built plug-in library and hands a
// picture with a selection to the real application, which starts headless in plug-in mode,
// applies the editing state it is given (raised exposure, optionally a crop) and ends; the
// host's buffers then hold the edit inside the selection and the original outside.

#include "../Main/MainTestSupport.h"

#include "FileManager.h"
#include "VXFilterTestHost.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"
#include "Workspace.h"

#include <cstdlib>
#include <map>

#if defined(SOLVANE_FILTER_PLUGIN)

namespace {

// Sets environment variables for the lifetime of the scope (an empty value unsets).
class EnvironmentScope {
public:
    explicit EnvironmentScope(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_old[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentScope()
    {
        for (const auto& [name, value] : m_old) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_old;
};

struct EndToEndCase {
    const char* name;
    int depth;
    bool crop;
};

class FilterPluginEndToEndTest : public MainWindowTest {
protected:
    // The editing state of a picture of the given size with its exposure raised.
    std::vector<uint8_t> makeState(int width, int height, bool crop)
    {
        gfx::Image picture(width, height, gfx::PixelFormat::RGBA8);
        picture.fill(gfx::Color(0.4, 0.4, 0.4, 1));
        const std::string source = root + "/state-source.png";
        EXPECT_TRUE(picture.writePNG(source));
        auto doc = openImage(source);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        EXPECT_TRUE(filter);
        if (!filter) return {};
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.5);
        auto processor = doc->imageProcessor();
        processor->activeLayer()->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
        if (crop) {
            gfx::Size size = processor->canvasSize();
            auto description = VXNCropDescription::descriptionForImageSize(size);
            description->setCropRect({ 0, 0, size.width * 0.5, size.height * 0.5 });
            processor->setCropDescription(description);
            base::RunLoop::main().runUntilIdle();
        }
        std::string error;
        auto wrapper = doc->fileWrapperOfType("com.solvane.slvn", false, true, &error);
        EXPECT_TRUE(wrapper) << error;
        if (!wrapper) return {};
        auto state = wrapper->serializedRepresentation(&error);
        EXPECT_TRUE(state) << error;
        doc->close();
        base::RunLoop::main().runUntilIdle();
        // The picture the state was made on is gone, as a hand-over file of an earlier run is.
        EXPECT_TRUE(base::FileManager::removeItem(source));
        return state ? std::vector<uint8_t>(state->begin(), state->end()) : std::vector<uint8_t> {};
    }

    void runEndToEnd(const EndToEndCase& row);
};

void FilterPluginEndToEndTest::runEndToEnd(const EndToEndCase& row)
{
    const int width = 160, height = 120;
    const VXRect32 selection { 20, 30, 100, 130 };
    // The state of a picture of the handed-over size (the selection's bounds).
    auto state = makeState(selection.right - selection.left, selection.bottom - selection.top, row.crop);
    ASSERT_FALSE(state.empty());

    std::string error;
    VXPluginMainProc plugin = VXFilterTestHost::loadPlugin(SOLVANE_FILTER_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    const std::string temporary = root + "/tmp";
    ASSERT_TRUE(base::FileManager::createDirectory(temporary, true));
    EnvironmentScope environment({ { "HOME", root }, { "XDG_DATA_HOME", root + "/data" }, { "TMPDIR", temporary },
                                   { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } });
    ASSERT_TRUE(ui::Workspace::registerApplication(SOLVANE_APP_BUNDLE, &error)) << error;

    VXFilterTestHost host(width, height, 3, row.depth);
    const int top = row.depth == 16 ? 32768 : 255;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) host.setSample(x, y, p, uint16_t(top * (0.25 + 0.1 * p) + (x + y) % 7));
    host.selectRect(selection);
    host.setTileSize(20, 24);
    host.playInfo = 0; // recorded without its dialog: the application applies the state on its own
    host.descriptorBlob = state;

    VXResult result = host.run(plugin);
    ASSERT_EQ(result, 0);

    double before = 0, after = 0;
    int selected = 0, changed = 0;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!host.isSelected(x, y)) {
                    ASSERT_EQ(host.result(x, y, p), host.sample(x, y, p)) << "outside the selection at " << x << "," << y;
                    continue;
                }
                ASSERT_LE(host.result(x, y, p), top);
                ++selected;
                if (host.result(x, y, p) != host.sample(x, y, p)) ++changed;
                // The top-left quarter of the selection is edited in every run.
                if (x - selection.left < 20 && y - selection.top < 14) {
                    before += host.sample(x, y, p);
                    after += host.result(x, y, p);
                }
            }
    EXPECT_GT(after, before * 1.3) << "the raised exposure is in the host's buffers";
    if (row.crop) {
        // The cropped picture covers only part of the selection; the rest stays as it was.
        EXPECT_LT(changed, selected * 3 / 4);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(host.result(selection.right - 1, selection.bottom - 1, p),
                      host.sample(selection.right - 1, selection.bottom - 1, p));
    } else {
        EXPECT_GT(changed, selected * 9 / 10);
    }
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(temporary).empty()) << "hand-over and state files are removed";
}

TEST_F(FilterPluginEndToEndTest, EightBitEditComesBackInsideTheSelectionOnly) { runEndToEnd({ "EightBit", 8, false }); }

TEST_F(FilterPluginEndToEndTest, SixteenBitEditComesBackInsideTheSelectionOnly) { runEndToEnd({ "SixteenBit", 16, false }); }

TEST_F(FilterPluginEndToEndTest, ACropInTheApplicationWritesBackOnlyWhatItCovers) { runEndToEnd({ "Cropped", 16, true }); }

} // namespace

#endif
