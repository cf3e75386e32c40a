#include "FileManager.h"
#include "PropertyList.h"
#include "Task.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// What the application gives back for one command line, run headless: nobody can answer a
// question there, so what the user would be told comes as one line on standard error.
struct LaunchCase {
    const char* name;
    // Makes the arguments in a fresh folder.
    std::function<std::vector<std::string>(const std::string& folder)> arguments;
    int expectedStatus;
    // A line standard error (or, for help, standard output) must hold; empty for none.
    std::string expectedLine;
    bool lineOnStandardOutput = false;
};

base::Value presetFile(const std::string& uuid, const std::string& name)
{
    base::Value value = base::Value::Dictionary();
    value.set("Value", 1.0);
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Exposure", value);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", parameters);
    base::Value layer = base::Value::Dictionary();
    layer.set("Identifier", "KAVOExposureEffect");
    layer.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { layer });
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", int64_t(1));
    file.set("UUID", uuid);
    file.set("Name", name);
    file.set("Amount", 1.0);
    file.set("Preset", preset);
    return file;
}

std::string write(const std::string& path, std::string_view bytes)
{
    EXPECT_TRUE(base::FileManager::writeAtomically(path, bytes)) << path;
    return path;
}

std::vector<std::string> headless(std::vector<std::string> files, const std::string& folder)
{
    std::vector<std::string> arguments { "--headless", "--snapshot", folder + "/shot.png" };
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
}

const LaunchCase kLaunchCases[] = {
    { "TextFile",
      [](const std::string& f) { return headless({ write(f + "/notes.txt", "just some words\n") }, f); }, 1,
      "Solvane: The file \"notes.txt\" could not be opened. It may be damaged or use a file format that Solvane "
      "doesn\u2019t recognize." },
    { "DamagedPackage",
      [](const std::string& f) {
          EXPECT_TRUE(base::FileManager::createDirectory(f + "/broken.slvn", false));
          write(f + "/broken.slvn/Info.plist", "\x01\x02 not a property list");
          return headless({ f + "/broken.slvn" }, f);
      },
      1, "Solvane: The file \"broken.slvn\" could not be opened." },
    { "DamagedPhotograph",
      [](const std::string& f) { return headless({ testpaths::testdata("bad/corrupted.jpg") }, f); }, 1,
      "Solvane: The file \"corrupted.jpg\" could not be opened." },
    { "NamedPipe",
      [](const std::string& f) {
          const std::string pipe = f + "/pipe.jpg";
          EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
          return headless({ pipe }, f);
      },
      1, "Solvane: The file \"pipe.jpg\" could not be opened." },
    { "MissingFile", [](const std::string& f) { return headless({ f + "/missing.jpg" }, f); }, 1,
      "Solvane: The file \"missing.jpg\" could not be opened." },
    { "BrokenPresetPack",
      [](const std::string& f) { return headless({ write(f + "/bad.vxsolpack", "<plist><dict><key>broken") }, f); },
      1,
      "Solvane: The preset pack \"bad.vxsolpack\" could not be installed. It may be damaged or made for another "
      "version of Solvane. It is not a preset pack (" },
    { "PresetPackWithoutPresets",
      [](const std::string& f) {
          base::Value pack = base::Value::Dictionary();
          pack.set("FormatVersion", int64_t(1));
          pack.set("Identifier", "Empty");
          pack.set("Presets", base::Value::Array());
          EXPECT_TRUE(base::PropertyList::writeFile(pack, f + "/empty.vxsolpack", base::PropertyList::Format::XML));
          return headless({ f + "/empty.vxsolpack" }, f);
      },
      1, "Solvane: The preset pack \"empty.vxsolpack\" could not be installed. It may be damaged or made for another "
         "version of Solvane. The pack holds no presets." },
    { "PresetPack",
      [](const std::string& f) {
          base::Value pack = base::Value::Dictionary();
          pack.set("FormatVersion", int64_t(1));
          pack.set("Identifier", "Film");
          pack.set("Name", "Film pack");
          pack.set("Presets", base::Value::Array { presetFile("F1", "Warm") });
          EXPECT_TRUE(base::PropertyList::writeFile(pack, f + "/film.vxsolpack", base::PropertyList::Format::XML));
          return headless({ f + "/film.vxsolpack" }, f);
      },
      0, "Solvane: the preset pack \"film.vxsolpack\" was installed." },
    { "Help", [](const std::string&) { return std::vector<std::string> { "--help" }; }, 0,
      "Usage: solvane [options] [file ...]", true },
    { "UnknownOption", [](const std::string&) { return std::vector<std::string> { "--bogus" }; }, 2,
      "solvane: unknown option --bogus" },
};

class SolvaneLaunchTest : public ::testing::TestWithParam<LaunchCase> {
protected:
    void SetUp() override { root = base::FileManager::makeTemporaryDirectory("solvane-launch-"); }
    void TearDown() override { base::FileManager::removeItem(root); }
    std::string root;
};

} // namespace

TEST_P(SolvaneLaunchTest, EndsWithItsStatusAndOneClearLine)
{
    const auto& row = GetParam();
    std::vector<std::string> arguments = row.arguments(root);
    arguments.insert(arguments.begin(), std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane");
    base::Task task(arguments);
    auto environment = base::Task::currentEnvironment();
    environment["XDG_CONFIG_HOME"] = root + "/config";
    environment["XDG_DATA_HOME"] = root + "/data";
    environment["XDG_CACHE_HOME"] = root + "/cache";
    environment["HOME"] = root;
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    task.setEnvironment(environment);
    // The time-out ends the process, so it never outlives the test.
    auto result = task.runAndCapture({}, 120.0);
    ASSERT_TRUE(result.launched) << result.error;
    ASSERT_FALSE(result.timedOut) << "still running after two minutes\n" << result.standardError;
    EXPECT_EQ(result.termination.reason, base::Task::TerminationReason::Exit);
    EXPECT_EQ(result.termination.status, row.expectedStatus) << result.standardError;
    const std::string& where = row.lineOnStandardOutput ? result.standardOutput : result.standardError;
    EXPECT_NE(where.find(row.expectedLine), std::string::npos) << where;
    // What the user reads never shows the program's inner calls.
    for (const char* internal : { "completionHandler", "[self ", "NSError", "NSDocument" })
        EXPECT_EQ(result.standardError.find(internal), std::string::npos) << internal << " in\n" << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(Arguments, SolvaneLaunchTest, ::testing::ValuesIn(kLaunchCases),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });
