#include "../UITestSupport.h"
#include "Modal/DraggingDestination.h"
#include "Modal/Pasteboard.h"

using namespace ui;
using namespace uitest;

namespace {

TEST(PasteboardTest, TypesDataAndChangeCount)
{
    auto pb = Pasteboard::withUniqueName();
    int64_t start = pb->changeCount();
    EXPECT_EQ(pb->clearContents(), start + 1);
    const std::string maskType = "com.Solvane.mask";
    pb->setString("hello");
    pb->setData({ 1, 2, 3 }, maskType);
    EXPECT_EQ(pb->changeCount(), start + 1); // writing adds to the same generation
    EXPECT_EQ(pb->stringForType(), "hello");
    EXPECT_EQ(pb->dataForType(maskType), (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_EQ(pb->availableTypeFromArray({ PasteboardTypePNG, maskType }), maskType);
    EXPECT_FALSE(pb->canReadType(PasteboardTypeTIFF));

    pb->clearContents();
    EXPECT_FALSE(pb->stringForType());
    EXPECT_TRUE(pb->types().empty());

    gfx::Image image(3, 2, gfx::PixelFormat::RGBA8);
    image.fill(gfx::Color(1, 0, 0, 1));
    ASSERT_TRUE(pb->writeImage(image));
    gfx::Image back = pb->readImage();
    ASSERT_EQ(back.pixelWidth(), 3);
    EXPECT_NEAR(back.pixel(2, 1).red(), 1.0, 0.01);

    EXPECT_EQ(Pasteboard::generalPasteboard(), Pasteboard::generalPasteboard());
}

TEST(PasteboardTest, FileURLsRoundTripAndBadURLsAreDropped)
{
    auto pb = Pasteboard::withUniqueName();
    ASSERT_TRUE(pb->writeFileURLs({ "/tmp/a b/ü.jpg", "relative.jpg", "/x%y" }));
    EXPECT_EQ(pb->items().size(), 2u);
    EXPECT_EQ(pb->stringForType(PasteboardTypeFileURL), "file:///tmp/a%20b/%C3%BC.jpg");
    EXPECT_EQ(pb->readFileURLs(), (std::vector<std::string> { "/tmp/a b/ü.jpg", "/x%y" }));

    for (const char* bad : { "http://host/x", "file://host/x", "file:///a%2", "file:///a%zz", "file:///a%00b" })
        EXPECT_EQ(Pasteboard::pathForFileURL(bad), "") << bad;
    EXPECT_EQ(Pasteboard::pathForFileURL("file://localhost/a"), "/a");
}

// A drop area that takes image files and writes down what happens to it.
class DropView : public View, public DraggingDestination {
public:
    using View::View;
    uint64_t draggingEntered(const DraggingInfo& info) override
    {
        log.push_back("entered");
        return info.draggedFilePaths().empty() ? DragOperation::None : DragOperation::Copy;
    }
    std::optional<uint64_t> draggingUpdated(const DraggingInfo&) override
    {
        log.push_back("updated");
        return std::nullopt;
    }
    void draggingExited(const DraggingInfo*) override { log.push_back("exited"); }
    bool performDragOperation(const DraggingInfo& info) override
    {
        log.push_back("perform");
        urls = info.draggedFilePaths();
        location = info.draggingLocation();
        return true;
    }
    void concludeDragOperation(const DraggingInfo&) override { log.push_back("conclude"); }
    std::vector<std::string> log;
    std::vector<std::string> urls;
    Point location;
};

class DropTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 300, 200 });
        target = std::make_shared<DropView>(Rect(100, 50, 100, 100));
        window->contentView()->addSubview(target);
        // A plain child inside the target: drops on it reach the target.
        target->addSubview(std::make_shared<View>(Rect(10, 10, 20, 20)));
        DragAndDrop::registerForDraggedTypes(target, { PasteboardTypeFileURL });
    }
    WindowPtr window;
    std::shared_ptr<DropView> target;
};

TEST_F(DropTest, FileDropReachesRegisteredViewWithItsURLs)
{
    EXPECT_TRUE(DragAndDrop::dropFiles(window, { 115, 65 }, { "/photos/one.jpg", "/photos/two.cr2" }));
    EXPECT_EQ(target->urls, (std::vector<std::string> { "/photos/one.jpg", "/photos/two.cr2" }));
    EXPECT_TRUE(target->location.isEqual({ 115, 65 }));
    EXPECT_EQ(target->log, (std::vector<std::string> { "entered", "perform", "conclude" }));

    // Outside the view nothing takes it.
    target->log.clear();
    EXPECT_FALSE(DragAndDrop::dropFiles(window, { 10, 10 }, { "/photos/one.jpg" }));
    EXPECT_TRUE(target->log.empty());

    // Once unregistered, the view takes nothing.
    DragAndDrop::unregisterDraggedTypes(target);
    EXPECT_FALSE(DragAndDrop::dropFiles(window, { 150, 100 }, { "/photos/one.jpg" }));
}

TEST_F(DropTest, DragMovingInAndOutTellsTheDestination)
{
    auto pb = Pasteboard::withUniqueName();
    pb->writeFileURLs({ "/photos/one.jpg" });
    EXPECT_EQ(DragAndDrop::draggingUpdated(window, { 10, 10 }, pb), DragOperation::None);
    EXPECT_EQ(DragAndDrop::draggingUpdated(window, { 150, 100 }, pb), DragOperation::Copy);
    EXPECT_EQ(DragAndDrop::draggingUpdated(window, { 160, 100 }, pb), DragOperation::Copy);
    EXPECT_EQ(DragAndDrop::currentDestination(), target);
    EXPECT_EQ(DragAndDrop::draggingUpdated(window, { 10, 10 }, pb), DragOperation::None);
    DragAndDrop::draggingExited(window);
    EXPECT_EQ(target->log, (std::vector<std::string> { "entered", "updated", "exited" }));

    // A source that allows only moves gets nothing from a copy-only destination.
    target->log.clear();
    EXPECT_FALSE(DragAndDrop::performDrop(window, { 150, 100 }, pb, DragOperation::Move));
    EXPECT_TRUE(target->urls.empty());

    // A pasteboard without file URLs is not offered to a file-URL destination.
    auto text = Pasteboard::withUniqueName();
    text->setString("words");
    target->log.clear();
    EXPECT_FALSE(DragAndDrop::performDrop(window, { 150, 100 }, text));
    EXPECT_TRUE(target->log.empty());
}

} // namespace
