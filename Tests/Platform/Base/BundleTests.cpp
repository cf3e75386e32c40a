#include "Bundle.h"
#include "FileManager.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>

using base::Bundle;
using base::FileManager;
using base::Value;

namespace {

class BundleTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = FileManager::makeTemporaryDirectory("bundle-test-");
        ASSERT_FALSE(folder.empty());
        bundlePath = folder + "/Plugin.bundle";
        std::string resources = bundlePath + "/Contents/Resources";
        ASSERT_TRUE(FileManager::createDirectory(resources + "/Images/Deeper", true));
        ASSERT_TRUE(FileManager::createDirectory(resources + "/A", true));
        ASSERT_TRUE(base::PropertyList::writeFile(
            Value::Dictionary{{"CFBundleIdentifier", "com.example.plugin"},
                              {"CFBundleExecutable", "Plugin"},
                              {"CFBundleVersion", "1.2"}},
            bundlePath + "/Contents/Info.plist", base::PropertyList::Format::XML));
        for (const char* file : {"Defaults.plist", "Images/icon.svg", "Images/Deeper/icon.png", "A/deep.txt",
                                 "Images/Deeper/deep.txt", "Images/Deeper/only.txt"})
            ASSERT_TRUE(FileManager::writeAtomically(resources + "/" + file, std::string_view("x")));
    }
    void TearDown() override { FileManager::removeItem(folder); }

    std::string folder;
    std::string bundlePath;
};

} // namespace

TEST_F(BundleTest, ReadsInfoDictionary)
{
    Bundle bundle(bundlePath);
    EXPECT_EQ(bundle.bundlePath(), bundlePath);
    EXPECT_EQ(bundle.resourcePath(), bundlePath + "/Contents/Resources");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.plugin");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion").asString(), "1.2");
    EXPECT_EQ(bundle.executablePath(), bundlePath + "/Contents/MacOS/Plugin");
}

TEST_F(BundleTest, MissingOrMalformedInfoGivesAnEmptyDictionary)
{
    Bundle missing(folder + "/Nothing.bundle");
    EXPECT_TRUE(missing.infoDictionary().isDictionary());
    EXPECT_EQ(missing.infoDictionary().count(), 0u);
    EXPECT_EQ(missing.bundleIdentifier(), "");
    EXPECT_EQ(missing.executablePath(), "");

    ASSERT_TRUE(FileManager::writeAtomically(bundlePath + "/Contents/Info.plist", std::string_view("<plist><dict>")));
    EXPECT_EQ(Bundle(bundlePath).infoDictionary().count(), 0u);
}

TEST_F(BundleTest, FindsResourcesInSubfolders)
{
    Bundle bundle(bundlePath);
    std::string resources = bundle.resourcePath();
    EXPECT_EQ(bundle.pathForResource("Defaults", "plist"), resources + "/Defaults.plist");
    EXPECT_EQ(bundle.pathForResource("Defaults", ".plist"), resources + "/Defaults.plist");
    EXPECT_EQ(bundle.pathForResource("Defaults.plist", ""), resources + "/Defaults.plist");
    EXPECT_EQ(bundle.pathForResource("icon", "svg"), resources + "/Images/icon.svg");
    EXPECT_EQ(bundle.pathForResource("icon", "png"), resources + "/Images/Deeper/icon.png");
    EXPECT_EQ(bundle.pathForResource("deep", "txt"), resources + "/A/deep.txt"); // shallowest first
    EXPECT_EQ(bundle.pathForResource("only", "txt"), resources + "/Images/Deeper/only.txt");
    EXPECT_EQ(bundle.pathForResource("missing", "png"), "");
}

TEST_F(BundleTest, RefusesNamesThatAreNotPlainFileNames)
{
    Bundle bundle(bundlePath);
    struct Case {
        const char* name;
        const char* extension;
    };
    for (auto c : {Case{"Images/icon", "svg"}, Case{"..", ""}, Case{".", ""}, Case{"", "plist"},
                   Case{"../Info", "plist"}, Case{"icon", "svg/../x"}, Case{"Defaults", "/plist"}})
        EXPECT_EQ(bundle.pathForResource(c.name, c.extension), "") << c.name << " " << c.extension;
}

TEST(MainBundle, LocatedFromExecutableEnvironmentOrBuildTree)
{
    EXPECT_EQ(Bundle::bundlePathForExecutable("/opt/Solvane.app/Contents/MacOS/Solvane"), "/opt/Solvane.app");
    EXPECT_EQ(Bundle::bundlePathForExecutable("/opt/bin/Solvane"), "");
    EXPECT_EQ(Bundle::bundlePathForExecutable("/opt/Solvane/Contents/MacOS/Solvane"), "");

    const char* fromEnvironment = std::getenv("SOLVANE_APP_BUNDLE");
    std::string expected = fromEnvironment != nullptr && fromEnvironment[0] != '\0' ? fromEnvironment : SOLVANE_APP_BUNDLE;
    EXPECT_EQ(Bundle::main().bundlePath(), expected);
    EXPECT_EQ(Bundle::main().resourcePath(), expected + "/Contents/Resources");
    EXPECT_EQ(&Bundle::main(), &Bundle::main());
}
