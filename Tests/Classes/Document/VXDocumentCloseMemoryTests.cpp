// What a closed document gives back: the pixels of its picture, its pyramid and its renders,
// counted by the engine's pixel memory (not the process's resident size, which the
// allocator decides).

#include "DocumentTestSupport.h"

#include "PixelMemory.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

namespace {

struct CloseCase {
    const char* name;
    const char* photo; // under the test pictures
    bool edited;       // a filter added, so renders and history hold more
    bool saved;        // saved as a package before it closes
};

const CloseCase kCloseCases[] = {
    { "SixteenBitTiff", "photos/exiv2-bug1044.tif", false, false },
    { "SixteenBitTiffEdited", "photos/exiv2-bug1044.tif", true, false },
    { "SixteenBitTiffSaved", "photos/exiv2-bug1044.tif", true, true },
    { "Jpeg", "photos/jolla.jpg", true, false },
};

class DocumentCloseMemoryTest : public DocumentTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Deliveries an earlier test dropped with its loop's work never end their renders.
        leftOver = VXKavoProcessor::rendersInFlight();
    }

    int leftOver = 0;

    // Opens the photograph, lets every render end, and closes it again; the live pixel
    // bytes while it was open.
    size_t openAndClose(const CloseCase& row, int round)
    {
        auto doc = openImage(testpaths::testdata(row.photo));
        EXPECT_TRUE(doc && doc->imageProcessor());
        if (!doc || !doc->imageProcessor())
            return 0;
        if (row.edited) {
            auto filter =
                VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
            doc->imageProcessor()->activeLayer()->addLayer(filter);
            filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(0.5);
            doc->ownHistoryManager()->saveCurrentSatateIfNeaded();
        }
        settle(doc);
        if (row.saved) {
            const std::string package = root + "/saved" + std::to_string(round) + ".slvn";
            bool done = false;
            doc->saveToURL(package, VXDocument::kPackageDocumentType, ui::SaveOperation::SaveAs,
                           [&](bool saved, const std::string& error) {
                               EXPECT_TRUE(saved) << error;
                               done = true;
                           });
            EXPECT_TRUE(waitFor([&] { return done; }));
            settle(doc);
        }
        const size_t open = gfx::livePixelMemoryBytes();
        doc->close();
        doc.reset();
        EXPECT_TRUE(waitFor([&] { return VXKavoProcessor::rendersInFlight() <= leftOver; }));
        for (int i = 0; i < 4; ++i) {
            clock->advance(1.0);
            base::RunLoop::main().runUntilIdle();
        }
        return open;
    }

    void settle(const std::shared_ptr<VXDocument>& doc)
    {
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(waitFor([&] { return !doc->imageProcessor()->isProcessing() && VXKavoProcessor::rendersInFlight() <= leftOver; }));
            clock->advance(1.1);
        }
    }
};

class DocumentCloseMemoryWhileLoadingTest : public DocumentTest {
protected:
    // Lets the closed documents' checks for the end of their engine work run out.
    void settleReleases()
    {
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.5);
            base::RunLoop::main().runUntilIdle();
        }
    }
};

TEST_P(DocumentCloseMemoryTest, ClosingReturnsThePicturesPixelMemory)
{
    const CloseCase& row = GetParam();
    // A first round fills what the application keeps for any window (icons, named images).
    openAndClose(row, 0);
    const size_t baseline = gfx::livePixelMemoryBytes();
    const size_t open = openAndClose(row, 1);
    const size_t after = gfx::livePixelMemoryBytes();
    ASSERT_GT(open, baseline + (size_t(4) << 20)) << "the open document held hardly any pixels";
    // Next to nothing of what the document held is left.
    EXPECT_LT(after, baseline + (open - baseline) / 20)
        << "baseline " << baseline << ", open " << open << ", after close " << after;
}

// The window closed by its close button while the picture still loads: the document ends
// (nothing keeps it, so nothing keeps its picture), the application goes on, and once the
// load's work has ended the picture's pixel memory is back where it was.
TEST_F(DocumentCloseMemoryWhileLoadingTest, ClosingWhileThePictureLoadsEndsTheDocumentAndItsPixels)
{
    const std::string photo = testpaths::testdata("photos/exiv2-bug1044.tif");
    const int leftOver = VXKavoProcessor::rendersInFlight();
    // A first round fills what the application keeps for any window.
    openImage(photo)->close();
    ASSERT_TRUE(waitFor([&] { return VXKavoProcessor::rendersInFlight() <= leftOver; }));
    settleReleases();
    const size_t baseline = gfx::livePixelMemoryBytes();

    auto doc = makeDocument(photo);
    ASSERT_TRUE(waitFor([&] { return doc->isLoading(); }));
    auto window = doc->windowControllers().front()->window();
    std::weak_ptr<VXDocument> weak = doc;
    doc.reset();
    window->performClose();
    window.reset();
    EXPECT_TRUE(waitFor([&] { return weak.expired() && VXKavoProcessor::rendersInFlight() <= leftOver; }))
        << "the closed document lives on";
    settleReleases();
    EXPECT_LT(gfx::livePixelMemoryBytes(), baseline + (size_t(1) << 20)) << "baseline " << baseline;
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentCloseMemoryTest, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

} // namespace
