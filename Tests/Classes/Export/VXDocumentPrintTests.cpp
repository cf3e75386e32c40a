#include "ExportTestSupport.h"

#include "../../Platform/UI/Print/PdfRaster.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Print/PrintInfo.h"
#include "Print/PrintOperation.h"
#include "Controls/PopUpButton.h"
#include "Modal/Alert.h"
#include "Modal/SavePanel.h"
#include "Print/PrintPanel.h"
#include "Print/PrintSystem.h"
#include "Task.h"

#include <fstream>
#include <sys/stat.h>
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"

namespace {

class VXDocumentPrintTest : public ExportTest {
protected:
    void TearDown() override
    {
        ui::PrintPanel::setTestResponder(nullptr);
        ExportTest::TearDown();
    }

    // The print panel answers every print with "Save as PDF" to `pdf`.
    static void answerPrintWithPDF(const std::string& pdf)
    {
        ui::PrintPanel::setTestResponder([pdf](const ui::PrintPanel&, const ui::PrintInfo&) {
            ui::PrintPanel::Choice choice;
            choice.path = pdf;
            return std::optional<ui::PrintPanel::Choice>(choice);
        });
    }

    // Prints the document; true once `pdf` is written or an alert is up.
    bool printAndWait(VXDocument& doc, const std::string& pdf)
    {
        doc.printDocument(nullptr);
        return waitFor([&] { return base::FileManager::fileExists(pdf) || !alerts.empty(); });
    }
};

TEST_F(VXDocumentPrintTest, LargestUnprintableEdgeBecomesEveryMargin)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    doc->exportService()->setExportImage(gfx::Image(640, 480, gfx::PixelFormat::RGBA8));
    auto info = doc->printInfo();
    ASSERT_TRUE(info->setPaperName("US Letter")); // 612 x 792
    // 18 points unprintable at the left, right and bottom, 36 at the top.
    info->setImageablePageBounds(ui::Rect(18, 18, 612 - 36, 792 - 18 - 36));
    auto operation = doc->printOperationWithSettings(base::Value::Dictionary(), nullptr);
    ASSERT_TRUE(operation);
    EXPECT_EQ(info->leftMargin(), 36);
    EXPECT_EQ(info->rightMargin(), 36);
    EXPECT_EQ(info->topMargin(), 36);
    EXPECT_EQ(info->bottomMargin(), 36);
    EXPECT_TRUE(info->isHorizontallyCentered() && info->isVerticallyCentered());
    EXPECT_EQ(info->horizontalPagination(), ui::PrintingPagination::Fit);
    EXPECT_EQ(operation->printPanel()->jobStyleHint(), ui::PrintPhotoJobStyleHint);
    EXPECT_TRUE(operation->printPanel()->options() & ui::PrintPanelOptions::ShowsOrientation);
    EXPECT_EQ(operation->view()->frame(), ui::Rect(0, 0, 640, 480));
}

TEST_F(VXDocumentPrintTest, WithoutARenderTheAnswerIsPrintError)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    std::string error;
    EXPECT_FALSE(doc->printOperationWithSettings(base::Value::Dictionary(), &error));
    EXPECT_EQ(error, "Print error");
    EXPECT_FALSE(doc->printOperationWithSettings(base::Value::Dictionary(), nullptr));
}

// An edit while the print's render is on its way leaves no render to print: the user
// hears "Print error" and no panel shows.
TEST_F(VXDocumentPrintTest, RenderOverTakenByAnEditReportsPrintError)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    int panels = 0;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        ++panels;
        return std::optional<ui::PrintPanel::Choice>();
    });
    doc->printDocument(nullptr);
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                  false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].message, "Print error");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

// Print renders full size (16 bits, the picture's own colours), then the page holds the
// render fitted inside equal margins, centred, on one page.
TEST_F(VXDocumentPrintTest, PrintWritesOnePageWithTheRenderCentred)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    const std::string pdf = outFolder + "/print.pdf";
    int panels = 0;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel& panel, const ui::PrintInfo&) {
        ++panels;
        EXPECT_EQ(panel.jobStyleHint(), ui::PrintPhotoJobStyleHint);
        ui::PrintPanel::Choice choice;
        choice.path = pdf;
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    ASSERT_TRUE(printAndWait(*doc, pdf));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(panels, 1);
    auto service = doc->exportService();
    EXPECT_EQ(service->depth(), 16u);
    EXPECT_EQ(service->colorSpace(), 0);
    EXPECT_EQ(service->exportImage().pixelWidth(), 640);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));

    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const gfx::Image& page = pages[0];
    // A4 with 18-point margins: 559 x 806 points of room; 640 x 480 shrinks to 559 wide.
    InkBox box = inkBox(page);
    EXPECT_NEAR(box.width(), 559, 2);
    EXPECT_NEAR(box.height(), 480 * 559.0 / 640, 2);
    EXPECT_NEAR(box.left, page.pixelWidth() - 1 - box.right, 2);
    EXPECT_NEAR(box.top, page.pixelHeight() - 1 - box.bottom, 2);

    // Printing again without edits prints the cached render; an export with other options
    // renders anew.
    const int renders = service->renderCount();
    base::FileManager::removeItem(pdf);
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return base::FileManager::fileExists(pdf); }));
    EXPECT_EQ(service->renderCount(), renders);
    ASSERT_TRUE(exportThroughPanel(*doc, outFolder + "/after.jpg", {}));
    EXPECT_EQ(service->renderCount(), renders + 1);
}

TEST_F(VXDocumentPrintTest, AWideGamutPicturePrintsInSRGBNotMuted)
{
    // A flat colour stored in a wide-gamut profile: the page must show what that colour is
    // in sRGB, not the stored numbers read as sRGB (which look muted).
    const float stored[3] = { 0.25f, 0.65f, 0.15f };
    auto prophoto = gfx::ColorSpace::named(gfx::ColorSpace::Name::ProPhotoRGB);
    gfx::Image picture(320, 240, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = picture.mutableRow(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(stored[c] * 255));
            p[3] = 255;
        }
    const std::string path = outFolder + "/wide.png";
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
    gfx::ImageDestinationOptions options;
    options.iccProfile = prophoto->iccProfileData();
    destination->addImage(picture, options);
    ASSERT_TRUE(destination->finalize());
    float expected[4] = { stored[0], stored[1], stored[2], 1 };
    ASSERT_TRUE(prophoto->convert(expected, 1, *gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB)));
    for (float& v : expected)
        v = std::clamp(v, 0.0f, 1.0f); // a page holds only what sRGB can show

    auto doc = openImage(path);
    ASSERT_FALSE(doc->isClosed());
    const std::string pdf = outFolder + "/print.pdf";
    answerPrintWithPDF(pdf);
    ASSERT_TRUE(printAndWait(*doc, pdf));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const gfx::Color centre = pages[0].pixel(pages[0].pixelWidth() / 2, pages[0].pixelHeight() / 2);
    EXPECT_NEAR(centre.red(), expected[0], 0.02);
    EXPECT_NEAR(centre.green(), expected[1], 0.02);
    EXPECT_NEAR(centre.blue(), expected[2], 0.02);
}

// --- Printing to a printer

// A CUPS scheduler of the test's own: its own configuration, state and spool folders, its
// own local socket (no port other runs could share), and one printer whose backend keeps
// every job's document as job-<id>.pdf in a folder.
class PrivateScheduler {
public:
    static std::string find(const std::string& name)
    {
        for (const char* folder : { "/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin" })
            if (::access((std::string(folder) + "/" + name).c_str(), X_OK) == 0)
                return std::string(folder) + "/" + name;
        return {};
    }

    // Starts the scheduler in root and adds the printer; false with the reason otherwise.
    // wait(done, seconds) runs the test's loop until done() holds.
    bool start(const std::string& root, const std::string& printer, std::string* error,
               const std::function<bool(std::function<bool()>, double)>& wait)
    {
        const std::string cupsd = find("cupsd"), lpadmin = find("lpadmin");
        folder = root + "/cups";
        jobs = folder + "/jobs";
        socket = folder + "/cups.sock";
        for (const char* sub : { "", "/jobs", "/spool", "/cache", "/state", "/tmp", "/log", "/bin", "/bin/backend" })
            base::FileManager::createDirectory(folder + sub, true);
        ::chmod(jobs.c_str(), 0777);
        // The scheduler starts every backend through its helpers; those and the filters are
        // the installed ones.
        std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", folder + "/bin/daemon");
        std::filesystem::create_directory_symlink("/usr/lib/cups/filter", folder + "/bin/filter");
        std::ofstream(folder + "/cups-files.conf") << "ServerRoot " << folder << "\nRequestRoot " << folder
                                                   << "/spool\nCacheDir " << folder << "/cache\nStateDir " << folder
                                                   << "/state\nTempDir " << folder << "/tmp\nErrorLog " << folder
                                                   << "/log/error_log\nAccessLog " << folder
                                                   << "/log/access_log\nPageLog " << folder
                                                   << "/log/page_log\nServerBin " << folder
                                                   << "/bin\nDataDir /usr/share/cups\n";
        std::ofstream(folder + "/cupsd.conf") << "Listen " << socket
                                              << "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                                 "</Policy>\n";
        const std::string backend = folder + "/bin/backend/keep";
        std::ofstream(backend) << "#!/bin/sh\n"
                                  "[ $# -eq 0 ] && exit 0\n"
                                  "dir=\"${DEVICE_URI#keep:}\"\n"
                                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
                                  "mv \"$dir/.job-$1\" \"$dir/job-$1.pdf\"\n";
        ::chmod(backend.c_str(), 0700);

        task = std::make_unique<base::Task>(std::vector<std::string> { cupsd, "-f", "-c", folder + "/cupsd.conf", "-s",
                                                                       folder + "/cups-files.conf" });
        if (!task->launch(error))
            return false;
        if (!wait([&] { return base::FileManager::fileExists(socket) || !task->isRunning(); }, 20)
            || !task->isRunning()) {
            *error = "the scheduler did not start";
            return false;
        }
        auto added = base::Task::capture({ lpadmin, "-h", socket, "-p", printer, "-E", "-v", "keep:" + jobs });
        if (!added.succeeded()) {
            *error = "lpadmin: " + added.standardError;
            return false;
        }
        return true;
    }

    // The end of the scheduler's log, for a failure's message.
    std::string logTail() const
    {
        std::ifstream in(folder + "/log/error_log");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }

    // The documents the printer has received.
    std::vector<std::string> receivedJobs() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(jobs))
            if (entry.path().extension() == ".pdf")
                found.push_back(entry.path().string());
        return found;
    }

    std::string folder, jobs, socket;
    std::unique_ptr<base::Task> task;
};

class VXDocumentCupsPrintTest : public VXDocumentPrintTest {
protected:
    void TearDown() override
    {
        ui::PrintSystem::setServer({});
        scheduler.task.reset(); // ends the scheduler
        VXDocumentPrintTest::TearDown();
    }
    PrivateScheduler scheduler;
};

// The print panel lists the scheduler's printer beside "Save as PDF"; the printer receives
// one job, the very PDF document "Save as PDF" writes, whose page holds the photo.
TEST_F(VXDocumentCupsPrintTest, PrinterReceivesThePDFThatSaveAsPDFWrites)
{
    if (PrivateScheduler::find("cupsd").empty() || PrivateScheduler::find("lpadmin").empty())
        GTEST_SKIP() << "cupsd (the CUPS scheduler) is not installed: printing to a printer is not tested here; "
                        "tools/bootstrap installs it";
    std::string error;
    ASSERT_TRUE(scheduler.start(root, "SolvanePhotoPrinter", &error,
                                [](std::function<bool()> done, double seconds) { return waitFor(done, seconds); }))
        << error;
    ui::PrintSystem::setServer(scheduler.socket);

    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    std::vector<std::string> offered;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        offered = ui::PrintPanel::destinations();
        ui::PrintPanel::Choice choice;
        choice.destination = "SolvanePhotoPrinter";
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return !scheduler.receivedJobs().empty() || !alerts.empty(); }, 30))
        << "no job reached the printer; the scheduler's log ends:\n" << scheduler.logTail();
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(offered, (std::vector<std::string> { "SolvanePhotoPrinter", "Save as PDF" }));
    ASSERT_EQ(scheduler.receivedJobs().size(), 1u);
    const std::string job = scheduler.receivedJobs().front();

    // The same print as a file.
    const std::string pdf = outFolder + "/print.pdf";
    answerPrintWithPDF(pdf);
    ASSERT_TRUE(printAndWait(*doc, pdf));

    auto printed = rasterizePDF(job), saved = rasterizePDF(pdf);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_LE(maxDifference(printed[0], saved[0]), 1.0 / 255 + 1e-6);
    // The photo fills the page's width inside equal margins (A4, 640 x 480 shrunk to 559).
    InkBox box = inkBox(printed[0]);
    EXPECT_NEAR(box.width(), 559, 2);
    EXPECT_NEAR(box.height(), 480 * 559.0 / 640, 2);
    // The page shows the photo: its middle has the colour of the photo's middle.
    auto meanAround = [](const gfx::Image& image, int cx, int cy, int radius) {
        double sum[3] = { 0, 0, 0 };
        int n = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x, ++n) {
                const gfx::Color c = image.pixel(x, y);
                sum[0] += c.red(), sum[1] += c.green(), sum[2] += c.blue();
            }
        return std::array<double, 3> { sum[0] / n, sum[1] / n, sum[2] / n };
    };
    const gfx::Image photo = readUpright(testpaths::testdata("photos/DSCN0010.jpg"));
    const auto expected = meanAround(photo, photo.pixelWidth() / 2, photo.pixelHeight() / 2, 6);
    const auto shown = meanAround(printed[0], (box.left + box.right) / 2, (box.top + box.bottom) / 2, 5);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(shown[c], expected[c], 0.06) << "channel " << c;

    // The user's own panel: where the job goes, then the paper; US Letter reaches the page.
    ui::PrintPanel::setTestResponder(nullptr);
    std::vector<std::string> listed;
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Print");
        for (const auto& view : alert.accessoryView() ? alert.accessoryView()->subviews() : std::vector<ui::ViewPtr> {})
            if (auto popUp = std::dynamic_pointer_cast<ui::PopUpButton>(view)) {
                if (popUp->indexOfItemWithTitle("SolvanePhotoPrinter") >= 0) {
                    for (const auto& item : popUp->items())
                        listed.push_back(item.title);
                    popUp->selectItemWithTitle("SolvanePhotoPrinter");
                }
                popUp->selectItemWithTitle("US Letter");
            }
        return 0; // "Print"
    });
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return scheduler.receivedJobs().size() == 2; }, 30))
        << "the panel's job did not reach the printer; the scheduler's log ends:\n" << scheduler.logTail();
    EXPECT_EQ(listed, (std::vector<std::string> { "SolvanePhotoPrinter", "Save as PDF" }));
    std::string second;
    for (const auto& path : scheduler.receivedJobs())
        if (path != job)
            second = path;
    auto letter = rasterizePDF(second);
    ASSERT_EQ(letter.size(), 1u);
    EXPECT_NEAR(letter[0].pixelWidth(), 612, 1);
    EXPECT_NEAR(letter[0].pixelHeight(), 792, 1);
}

// A printer that went away between the panel and the job: the print answers no, leaves
// nothing behind and nothing is sent.
TEST_F(VXDocumentPrintTest, UnknownPrinterIsRefusedByThePanel)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        ui::PrintPanel::Choice choice;
        choice.destination = "NoSuchPrinter";
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    doc->exportService()->setExportImage(gfx::Image(64, 48, gfx::PixelFormat::RGBA8));
    auto operation = doc->printOperationWithSettings(base::Value::Dictionary(), nullptr);
    ASSERT_TRUE(operation);
    std::string error;
    EXPECT_FALSE(operation->runOperation(&error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(operation->jobID(), 0);
    EXPECT_TRUE(doc->printInfo()->printerName().empty());
}

// "Save as PDF" suggests the document's name and writes the file as exports are written;
// a print that fails once the panel has gone is told with its reason.
TEST_F(VXDocumentPrintTest, SaveAsPDFSuggestsTheDocumentsNameAndAFailedPrintSaysWhy)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    const std::string pdf = outFolder + "/print.pdf";
    std::string suggested;
    std::string target = pdf;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel& panel, const ui::PrintInfo&) {
        suggested = panel.suggestedPDFName();
        ui::PrintPanel::Choice choice;
        choice.path = target;
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    ASSERT_TRUE(printAndWait(*doc, pdf));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(suggested, "DSCN0010.pdf");
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(pdf.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "a PDF is written as exported pictures are";

    // The PDF's folder is a file: nothing can be written there, and the user hears why.
    const std::string blocked = outFolder + "/blocked";
    ASSERT_TRUE(base::FileManager::writeAtomically(blocked, std::string_view("x")));
    target = blocked + "/print.pdf";
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The document \"DSCN0010.jpg\" could not be printed.");
    EXPECT_NE(alerts[0].informative.find("Not a directory"), std::string::npos) << alerts[0].informative;
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

// "Save as PDF" starts in the folder the last export or save went to, as their panels do,
// and in the save panel's own default before either.
TEST_F(VXDocumentPrintTest, SaveAsPDFStartsWhereTheLastExportOrSaveWent)
{
    ui::PrintSystem::setServer(root + "/no-scheduler"); // no printers: the save panel asks at once
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    const std::string exports = outFolder + "/exports", saves = outFolder + "/saves";
    ASSERT_TRUE(base::FileManager::createDirectory(exports, true));
    ASSERT_TRUE(base::FileManager::createDirectory(saves, true));
    const std::string defaultFolder = ui::SavePanel::savePanel()->directory();

    // Prints through the real panels: the save panel's folder when it shows, the PDF
    // written in it.
    auto printFolder = [&](const std::string& name) {
        std::string folder;
        ui::SavePanel::setTestResponder([&](const ui::SavePanel& panel) {
            folder = panel.directory();
            return std::vector<std::string> { outFolder + "/" + name };
        });
        EXPECT_TRUE(printAndWait(*doc, outFolder + "/" + name)) << name;
        EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0].message);
        ui::SavePanel::setTestResponder(nullptr);
        return folder;
    };

    EXPECT_EQ(printFolder("before.pdf"), defaultFolder);

    ASSERT_TRUE(exportThroughPanel(*doc, exports + "/exported.jpg", {}));
    EXPECT_EQ(printFolder("after-export.pdf"), exports);

    bool saved = false;
    doc->saveToURL(saves + "/saved.slvn", VXDocument::kPackageDocumentType, ui::SaveOperation::SaveAs,
                   [&](bool ok, const std::string&) { saved = ok; });
    ASSERT_TRUE(waitFor([&] { return saved; }));
    EXPECT_EQ(printFolder("after-save.pdf"), saves);
    ui::PrintSystem::setServer({});
}

} // namespace
