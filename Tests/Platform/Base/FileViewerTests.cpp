#include "FileViewer.h"

#include "FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Puts stand-ins for the bus tool and the desktop opener first in PATH; each records its
// arguments, one per line, and the bus tool answers with the exit status it is given.
class FakeDesktop {
public:
    explicit FakeDesktop(int busStatus, bool withBus = true)
    {
        dir = base::FileManager::makeTemporaryDirectory("solvane-viewer-");
        if (withBus) script("gdbus", busStatus);
        script("xdg-open", 0);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Without the bus tool, PATH holds only the folder (the scripts need nothing else).
        std::string path = withBus ? dir + ":" + oldPath : dir;
        setenv("PATH", path.c_str(), 1);
        base::FileViewer::setSynchronousForTesting(true);
    }
    ~FakeDesktop()
    {
        base::FileViewer::setSynchronousForTesting(false);
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string log(const std::string& tool) const
    {
        std::ifstream in(dir + "/" + tool + ".log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;

private:
    void script(const std::string& name, int status)
    {
        std::string path = dir + "/" + name;
        std::ofstream out(path);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << dir << "/" << name << ".log'; done\nexit "
            << status << "\n";
        out.close();
        chmod(path.c_str(), 0755);
    }
    std::string oldPath;
};

} // namespace

TEST(FileViewerTest, FileURIsEncodeEverythingThatCouldEndAQuote)
{
    EXPECT_EQ(base::FileViewer::fileURI("/home/a b/it's \\ [x].jpg"),
              "file:///home/a%20b/it%27s%20%5C%20%5Bx%5D.jpg");
    EXPECT_EQ(base::FileViewer::fileURI("/d/\xC3\xA9t\xC3\xA9.slvn"), "file:///d/%C3%A9t%C3%A9.slvn");
}

TEST(FileViewerTest, TheFileManagerSelectsTheItemWhenItAnswers)
{
    FakeDesktop desktop(0);
    std::string file = desktop.dir + "/it's here.jpg";
    std::ofstream(file) << "x";
    base::FileViewer::selectItems({ file });
    std::string bus = desktop.log("gdbus");
    EXPECT_NE(bus.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos) << bus;
    EXPECT_NE(bus.find("['" + base::FileViewer::fileURI(file) + "']\n"), std::string::npos) << bus;
    EXPECT_EQ(desktop.log("xdg-open"), "");
}

TEST(FileViewerTest, WithoutAFileManagerOnTheBusTheFolderOpens)
{
    for (bool withBus : { true, false }) {
        SCOPED_TRACE(withBus ? "the bus refuses" : "no bus tool");
        FakeDesktop desktop(1, withBus);
        std::string file = desktop.dir + "/photo.jpg";
        std::ofstream(file) << "x";
        base::FileViewer::selectItems({ file });
        EXPECT_EQ(desktop.log("xdg-open"), desktop.dir + "\n");

        fs::create_directory(desktop.dir + "/presets");
        base::FileViewer::showFolders({ desktop.dir + "/presets" });
        EXPECT_EQ(desktop.log("xdg-open"), desktop.dir + "\n" + desktop.dir + "/presets\n");
    }
}
