#pragma once

#include "../Document/DocumentTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Service/Services/VXExportService.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

// An export test: the application's document controller (it keeps the last export
// folder), photographs opened through the real engine, and helpers that render the
// processor directly and compare pixels.
class ExportTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vxController = std::make_shared<VXDocumentController>();
        controller = vxController;
        ui::DocumentController::setShared(vxController);
        outFolder = root + "/out";
        base::FileManager::createDirectory(outFolder, true);
    }

    // The processor's full-size render, made directly (no cache, no export service).
    static gfx::Image directRender(VXImageProcessorProtocol& processor, gfx::Size size, int colorSpace, int depth)
    {
        gfx::Image result;
        processor.processFullSizeImageWithColorspace(colorSpace, size, depth, true, true, true, true, false,
                                                     [&](auto image, auto, auto) {
                                                         if (image)
                                                             result = image->CGImage();
                                                     });
        return result;
    }

    // Largest difference of any colour channel (0..1); 1 when the sizes differ.
    static double maxDifference(const gfx::Image& a, const gfx::Image& b, double* mean = nullptr)
    {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty())
            return 1;
        double worst = 0, sum = 0;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x) {
                gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
                const double d[3] = { std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                      std::abs(p.blue() - q.blue()) };
                for (double v : d) {
                    worst = std::max(worst, v);
                    sum += v;
                }
            }
        if (mean)
            *mean = sum / (3.0 * a.pixelWidth() * a.pixelHeight());
        return worst;
    }

    // Largest difference of any colour channel in 16-bit steps; a large number when the
    // sizes differ.
    static int maxDifference16(const gfx::Image& a, const gfx::Image& b, std::string* where = nullptr)
    {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty())
            return 1 << 20;
        const gfx::Image p = a.converted(gfx::PixelFormat::RGBA16), q = b.converted(gfx::PixelFormat::RGBA16);
        int worst = 0;
        for (int y = 0; y < p.pixelHeight(); ++y)
            for (int x = 0; x < p.pixelWidth() * 4; ++x) {
                if (x % 4 == 3)
                    continue;
                const int u = reinterpret_cast<const uint16_t*>(p.row(y))[x];
                const int v = reinterpret_cast<const uint16_t*>(q.row(y))[x];
                if (std::abs(u - v) > worst) {
                    worst = std::abs(u - v);
                    if (where)
                        *where = "(" + std::to_string(x / 4) + ", " + std::to_string(y) + "): " + std::to_string(u)
                            + " became " + std::to_string(v);
                }
            }
        return worst;
    }

    // A 16-bit photograph whose values lie between the 8-bit steps: smooth ramps in fine
    // steps (few of them multiples of 257), each channel its own way.
    std::string writeFineSixteenBitTIFF(int width, int height, const std::string& name)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA16);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto* p = reinterpret_cast<uint16_t*>(image.mutableRow(y)) + x * 4;
                p[0] = uint16_t(9000 + 211 * x + 13 * y);
                p[1] = uint16_t(30001 + 97 * y - 29 * x);
                p[2] = uint16_t(12345 + 53 * (x + y));
                p[3] = 65535;
            }
        const std::string path = root + "/" + name;
        gfx::ImageDestinationOptions options;
        options.bitsPerSample = 16;
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
        destination->addImage(image, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }

    // Exports the document as a 16-bit TIFF in its own colour space and reads it back upright.
    gfx::Image exportedSixteenBit(VXDocument& doc, const std::string& name)
    {
        const std::string path = outFolder + "/" + name;
        EXPECT_TRUE(exportThroughPanel(doc, path, [](VXExportOptionsView& view) {
            view.setType(gfx::ImageType::TIFF);
            view.setDepthIndex(1);
            view.setColorSpaceIndex(VXExportOptionsView::kOriginalColorSpaceIndex);
        }));
        return readUpright(path);
    }

    // Reads an exported file upright.
    static gfx::Image readUpright(const std::string& path)
    {
        auto source = gfx::ImageSource::createWithFile(path);
        gfx::ImageDecodeOptions options;
        options.applyOrientation = true;
        return source ? source->createImage(options) : gfx::Image();
    }

    // Exports through the menu action, with `path` typed in the panel and the options set by
    // `choose` on its option view; waits until the write has ended (a file at `written`, the
    // typed path unless given, or an alert).
    bool exportThroughPanel(VXDocument& doc, const std::string& path,
                            const std::function<void(VXExportOptionsView&)>& choose, std::string written = {})
    {
        if (written.empty())
            written = path;
        ui::SavePanel::setTestResponder([&](const ui::SavePanel& panel) {
            panelName = panel.nameFieldStringValue();
            panelFolder = panel.directory();
            auto view = std::dynamic_pointer_cast<VXExportOptionsView>(panel.accessoryView());
            if (!view)
                return std::vector<std::string> {};
            if (choose)
                choose(*view);
            return std::vector<std::string> { path };
        });
        // The target must not exist beforehand: the export has ended once it does (it is
        // renamed into place whole) or once an alert shows.
        const size_t alertsBefore = alerts.size();
        doc.exportDocument(nullptr);
        bool done = waitFor([&] { return alerts.size() > alertsBefore || base::FileManager::fileExists(written); });
        waitFor([&] { return doc.imageProcessor()->notify() && !doc.exportService()->exportProcessor(); });
        base::RunLoop::main().runUntilIdle();
        return done;
    }

    std::shared_ptr<VXDocumentController> vxController;
    std::string outFolder;
    std::string panelName, panelFolder;
};
