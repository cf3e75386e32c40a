#pragma once

#include "../Document/DocumentTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "ImageIO/ImageSource.h"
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

    // Reads an exported file upright.
    static gfx::Image readUpright(const std::string& path)
    {
        auto source = gfx::ImageSource::createWithFile(path);
        gfx::ImageDecodeOptions options;
        options.applyOrientation = true;
        return source ? source->createImage(options) : gfx::Image();
    }

    // Exports through the menu action, with the options set by `choose` on the panel's
    // option view; waits until the write has ended (file or alert).
    bool exportThroughPanel(VXDocument& doc, const std::string& path,
                            const std::function<void(VXExportOptionsView&)>& choose)
    {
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
        bool done = waitFor([&] { return alerts.size() > alertsBefore || base::FileManager::fileExists(path); });
        waitFor([&] { return doc.imageProcessor()->notify() && !doc.exportService()->exportProcessor(); });
        base::RunLoop::main().runUntilIdle();
        return done;
    }

    std::shared_ptr<VXDocumentController> vxController;
    std::string outFolder;
    std::string panelName, panelFolder;
};
