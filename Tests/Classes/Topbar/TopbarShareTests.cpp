#include "../Main/MainTestSupport.h"

#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/Topbar/Share/VXPhotoServiceUpload.h"
#include "Application/UserStories/Topbar/Share/VXShareTemporaryFiles.h"
#include "Application/UserStories/Topbar/Share/VXShareViewController.h"
#include "Application/UserStories/Topbar/Share/VXSharingService.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "ImageIO/ImageSource.h"
#include "Modal/MenuItem.h"
#include "VXShareManager.h"
#include "VXSuperPopoverController.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A one-request HTTP server on the loopback address: it keeps what it was sent and answers
// with the status it was given.
class FakeUploadServer {
public:
    explicit FakeUploadServer(int status)
        : m_status(status)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 1) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeUploadServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/upload"; }
    bool answered() const { return m_answered; }
    std::string request()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_request;
    }

private:
    void serve()
    {
        int client = ::accept(m_socket, nullptr, nullptr);
        if (client < 0)
            return;
        std::string data;
        char buffer[65536];
        size_t expected = std::string::npos;
        for (;;) {
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, size_t(n));
            auto end = data.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                auto at = data.find("Content-Length: ");
                if (at == std::string::npos || at > end)
                    break;
                expected = end + 4 + std::stoul(data.substr(at + 16));
            }
            if (expected != std::string::npos && data.size() >= expected)
                break;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_request = data;
        }
        std::string answer = "HTTP/1.1 " + std::to_string(m_status) + (m_status == 200 ? " OK" : " Forbidden")
            + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        (void)!::write(client, answer.data(), answer.size());
        ::close(client);
        m_answered = true;
    }

    int m_status;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_request;
    std::atomic<bool> m_answered { false };
};

class TopbarShareTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        runtime = root + "/run";
        ::mkdir(runtime.c_str(), 0700);
        setEnv("XDG_RUNTIME_DIR", runtime);
        VXSharingService::setPortalProbe([] { return false; });
        menuController = VXMainMenuController::create();
        VXMenu::setMainMenu(menuController->mainMenu());
    }
    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        menuController.reset();
        VXSharingService::setPortalProbe({});
        VXShareManager::removeAllSharingsForTesting();
        VXShareTemporaryFiles::removeAll();
        MainWindowTest::TearDown();
    }

    void openPhoto(const std::string& name = "photos/DSCN0010.jpg")
    {
        doc = openImage(testpaths::testdata(name));
        ASSERT_FALSE(doc->isClosed());
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        ASSERT_TRUE(topbar);
        finishAnimations();
    }

    // The share popover opened with the Share button, and the share view inside it.
    std::shared_ptr<VXShareViewController> openSharePopover()
    {
        topbar->shareButton()->performClick();
        base::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(topbar->popoverController() && topbar->popoverController()->isShown());
        return topbar->shareViewController();
    }

    // A mail program of its own, found first on the PATH: the script given.
    void installMailProgram(const std::string& script)
    {
        const std::string bin = root + "/bin";
        ASSERT_TRUE(base::FileManager::createDirectory(bin, true));
        ASSERT_TRUE(base::FileManager::writeAtomically(bin + "/xdg-email", script));
        ::chmod((bin + "/xdg-email").c_str(), 0755);
        const char* path = std::getenv("PATH");
        setEnv("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    }

    // Private share folders still on disk.
    size_t foldersOnDisk() const { return base::FileManager::contentsOfDirectory(runtime).size(); }

    std::string runtime;
    std::shared_ptr<VXMainMenuController> menuController;
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXTopbarViewController> topbar;
};

struct UploadCase {
    const char* name;
    int status;
};

class TopbarUploadTest : public TopbarShareTest, public ::testing::WithParamInterface<UploadCase> { };

// SmugMug through the share popover: the exported image and the key from the settings reach
// the service; a refused upload is told; no share file is left either way.
TEST_P(TopbarUploadTest, PhotoServiceUploadCarriesImageAndKey)
{
    FakeUploadServer server(GetParam().status);
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(server.url(), "VXSmugMugUploadURL");
    defaults.setString("key-from-settings-0123456789abcd", "VXSmugMugAPIKey");
    openPhoto();
    auto share = openSharePopover();
    ASSERT_TRUE(share);
    auto button = share->buttonForTarget("SmugMug");
    ASSERT_TRUE(button) << "the photo services are offered";
    button->performClick();
    EXPECT_FALSE(topbar->popoverController() && topbar->popoverController()->isShown()) << "choosing closes it";
    ASSERT_TRUE(waitForAnimated([&] {
        return server.answered() && !VXProgress::isProgressActive(doc->appState()->currentWindow())
            && VXShareTemporaryFiles::count() == 0;
    }));
    const std::string request = server.request();
    EXPECT_NE(request.find("POST /upload"), std::string::npos);
    EXPECT_NE(request.find("name=\"api_key\"\r\n\r\nkey-from-settings-0123456789abcd"), std::string::npos);
    EXPECT_NE(request.find("name=\"name\"\r\n\r\nDSCN0010"), std::string::npos) << ::testing::PrintToString(request.substr(request.find("name=\"name\""), 60));
    EXPECT_NE(request.find("filename=\"DSCN0010_edit.tiff\""), std::string::npos);
    const bool tiffBytes = request.find(std::string("II*\0", 4)) != std::string::npos
        || request.find(std::string("MM\0*", 4)) != std::string::npos;
    EXPECT_TRUE(tiffBytes) << "the rendered image travels as TIFF";
    EXPECT_EQ(foldersOnDisk(), 0u) << "no share file is left";
    finishAnimations();
    if (GetParam().status == 200) {
        EXPECT_TRUE(alerts.empty());
    } else {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "The image could not be shared to SmugMug.");
        EXPECT_NE(alerts[0].informative.find("403"), std::string::npos) << alerts[0].informative;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TopbarUploadTest,
                         ::testing::Values(UploadCase { "Accepted", 200 }, UploadCase { "Refused", 403 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopbarShareTest, UploadAddressesMustBeHttpsOrThisMachine)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (Case c : { Case { "https://api.example.org/upload", true }, Case { "http://127.0.0.1:8080/u", true },
                    Case { "http://localhost/u", true }, Case { "http://api.example.org/upload", false },
                    Case { "ftp://127.0.0.1/u", false }, Case { "file:///etc/passwd", false }, Case { "", false },
                    Case { "not a url", false } })
        EXPECT_EQ(VXPhotoServiceUpload::isAllowedEndpoint(c.url), c.allowed) << c.url;
}

// Mail: xdg-email gets an argument vector with the JPEG attached. Like the desktop's own,
// the fake hands the message on and exits at once, and the mail program reads the file a
// moment later: the file is still there then (it goes when the application ends).
TEST_F(TopbarShareTest, MailHandsTheJpegToXdgEmail)
{
    const std::string out = root + "/xdg-email.out";
    const std::string later = root + "/read-later.out";
    installMailProgram("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_OUT.tmp\"\n"
                       "for a in \"$@\"; do case \"$a\" in /*) [ -s \"$a\" ] && echo attached >> "
                       "\"$FAKE_OUT.tmp\";; esac; done\nmv \"$FAKE_OUT.tmp\" \"$FAKE_OUT\"\n"
                       "for a in \"$@\"; do case \"$a\" in /*)\n"
                       "  (sleep 1; if [ -s \"$a\" ]; then echo read; else echo missing; fi > \"$FAKE_LATER.tmp\"; mv \"$FAKE_LATER.tmp\" "
                       "\"$FAKE_LATER\") </dev/null >/dev/null 2>&1 &\n"
                       "  ;;\nesac; done\nexit 0\n");
    setEnv("FAKE_OUT", out);
    setEnv("FAKE_LATER", later);

    openPhoto();
    auto share = openSharePopover();
    auto mail = share->buttonForTarget(VXSharingService::NameComposeEmail);
    ASSERT_TRUE(mail) << "Mail is offered where xdg-email is found";
    EXPECT_FALSE(share->buttonForTarget(VXSharingService::NamePortalComposeEmail)) << "no portal answers here";
    mail->performClick();
    ASSERT_TRUE(waitForAnimated([&] { return base::FileManager::fileExists(later); }))
        << "the mail program never read the attachment";
    auto bytes = base::FileManager::readFile(out);
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    std::vector<std::string> lines;
    for (size_t at = 0, next = 0; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        if (next == std::string::npos)
            next = text.size();
        lines.push_back(text.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_EQ(lines[0], "--utf8");
    EXPECT_EQ(lines[1], "--subject");
    EXPECT_EQ(lines[2], "DSCN0010_edit.jpeg");
    EXPECT_EQ(lines[3], "--attach");
    EXPECT_EQ(lines[4].substr(0, runtime.size() + 15), runtime + "/solvane-share-");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 19), "/DSCN0010_edit.jpeg");
    EXPECT_EQ(lines[5], "attached") << "the file was there while the mail program ran";
    auto read = base::FileManager::readFile(later);
    EXPECT_EQ(std::string(read->begin(), read->end()), "read\n") << "the file was gone when the mail program read it";
    EXPECT_TRUE(alerts.empty());
    // Kept for later readers until the application ends.
    EXPECT_EQ(foldersOnDisk(), 1u);
    VXShareTemporaryFiles::removeAll();
    EXPECT_EQ(foldersOnDisk(), 0u);

    // Whatever a subject holds, it stays one argument; relative paths are never attached.
    auto arguments = VXSharingService::mailArguments("--help; rm -rf ~", { "relative.jpg", "/tmp/a b.jpg" });
    EXPECT_EQ(arguments, (std::vector<std::string> { "xdg-email", "--utf8", "--subject", "--help; rm -rf ~", "--attach",
                                                    "/tmp/a b.jpg" }));
}

TEST_F(TopbarShareTest, PortalItemsOnlyWhereAPortalAnswers)
{
    setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-bus");
    VXSharingService::setPortalProbe({});
    EXPECT_FALSE(VXSharingService::isPortalAvailable()) << "no bus, no portal";
    VXSharingService::setPortalProbe([] { return true; });
    auto names = VXSharingService::availableServiceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), VXSharingService::NamePortalComposeEmail), names.end());
}

// The File menu's Export and Share: rebuilt after Save As's place on each validation flag
// change, enabled only in main editing and brush, gone on the welcome screen.
TEST_F(TopbarShareTest, FileMenuItemsFollowTheValidationFlag)
{
    openPhoto();
    auto state = doc->appState();
    auto file = ui::Menu::mainMenu()->itemWithTag(VXTopbarViewController::kFileMenuTag)->submenu();
    state->setFileMenuValidationFlag(!state->fileMenuValidationFlag());
    const long anchor = file->indexOfItemWithTag(208);
    ASSERT_GE(anchor, 0);
    EXPECT_EQ(file->indexOfItemWithTag(VXTopbarViewController::kExportItemTag), anchor + 2);
    EXPECT_EQ(file->indexOfItemWithTag(VXTopbarViewController::kShareItemTag), anchor + 3);
    auto exportItem = topbar->exportItem();
    auto shareItem = topbar->shareItem();
    ASSERT_TRUE(exportItem && shareItem);
    EXPECT_EQ(exportItem->title().find("..."), std::string::npos);
    EXPECT_TRUE(exportItem->isEnabled());
    EXPECT_TRUE(shareItem->isEnabled());
    auto submenu = shareItem->submenu();
    ASSERT_TRUE(submenu);
    // The photo services are offered once their address and key are set, not before.
    EXPECT_FALSE(submenu->itemWithTitle("SmugMug"));
    EXPECT_FALSE(submenu->itemWithTitle("500px"));
    auto& defaults = base::UserDefaults::standard();
    defaults.setString("https://upload.example/smugmug", "VXSmugMugUploadURL");
    defaults.setString("key-from-settings-0123456789abcd", "VXSmugMugAPIKey");
    state->setFileMenuValidationFlag(!state->fileMenuValidationFlag());
    submenu = topbar->shareItem()->submenu();
    ASSERT_TRUE(submenu);
    EXPECT_TRUE(submenu->itemWithTitle("SmugMug"));
    EXPECT_FALSE(submenu->itemWithTitle("500px"));

    // Rebuilt once per flag change: still one of each.
    state->setFileMenuValidationFlag(!state->fileMenuValidationFlag());
    size_t exports = 0;
    for (const auto& item : file->items())
        exports += item->tag() == VXTopbarViewController::kExportItemTag;
    EXPECT_EQ(exports, 1u);

    state->transitStart(kVXModeCrop);
    state->transitRelease("test");
    ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeCrop; }));
    state->setFileMenuValidationFlag(!state->fileMenuValidationFlag());
    EXPECT_FALSE(topbar->exportItem()->isEnabled());
    EXPECT_FALSE(topbar->shareItem()->isEnabled());
}

} // namespace

// A mail program that cannot start: the user is told, and the attachment is not kept.
TEST_F(TopbarShareTest, MailThatCannotStartIsToldAndLeavesNothing)
{
    installMailProgram("#!/bin/sh\nexit 3\n");

    openPhoto();
    auto share = openSharePopover();
    auto mail = share->buttonForTarget(VXSharingService::NameComposeEmail);
    ASSERT_TRUE(mail);
    mail->performClick();
    ASSERT_TRUE(waitForAnimated([&] { return !alerts.empty(); })) << "the failure was not told";
    EXPECT_EQ(alerts[0].message, "The image could not be shared.");
    EXPECT_NE(alerts[0].informative.find("mail program"), std::string::npos) << alerts[0].informative;
    EXPECT_EQ(foldersOnDisk(), 0u);
}

// Mail through the share popover of a photo stored on its side (EXIF orientation 6): the
// attachment holds the picture upright, as the canvas shows it, and records orientation 1.
TEST_F(TopbarShareTest, MailAttachmentOfATurnedPhotoIsUpright)
{
    const std::string copy = root + "/attachment.jpeg";
    installMailProgram("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in /*) cp \"$a\" \"$FAKE_COPY.tmp\" && "
                       "mv \"$FAKE_COPY.tmp\" \"$FAKE_COPY\";; esac; done\nexit 0\n");
    setEnv("FAKE_COPY", copy);
    openPhoto("orientation/landscape_6.jpg");
    const gfx::Size shown = doc->imageProcessor()->imageSize();
    ASSERT_EQ(doc->imageProcessor()->orientation(), 6);
    auto mail = openSharePopover()->buttonForTarget(VXSharingService::NameComposeEmail);
    ASSERT_TRUE(mail);
    mail->performClick();
    ASSERT_TRUE(waitForAnimated([&] { return base::FileManager::fileExists(copy); })) << "nothing was attached";
    auto source = gfx::ImageSource::createWithFile(copy);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->properties().orientation, 1);
    EXPECT_EQ(source->properties().pixelWidth, static_cast<int>(shown.width));
    EXPECT_EQ(source->properties().pixelHeight, static_cast<int>(shown.height));
    EXPECT_GT(shown.width, shown.height);
}
