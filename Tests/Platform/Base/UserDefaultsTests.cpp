#include "FileManager.h"
#include "PropertyList.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using base::FileManager;
using base::UserDefaults;
using base::Value;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = FileManager::makeTemporaryDirectory("defaults-test-");
        ASSERT_FALSE(folder.empty());
        path = folder + "/prefs/com.example.test.plist";
    }
    void TearDown() override { FileManager::removeItem(folder); }

    std::string folder;
    std::string path;
};

} // namespace

TEST_F(UserDefaultsTest, StoredValuesWinOverRegisteredOnes)
{
    UserDefaults defaults(path);
    defaults.registerDefaults(Value::Dictionary{{"size", 10}, {"name", "registered"}, {"flag", true}});
    EXPECT_EQ(defaults.integerForKey("size"), 10);
    EXPECT_TRUE(defaults.boolForKey("flag"));

    ASSERT_TRUE(defaults.setInteger(20, "size"));
    ASSERT_TRUE(defaults.setBool(false, "flag"));
    EXPECT_EQ(defaults.integerForKey("size"), 20);
    EXPECT_FALSE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.stringForKey("name"), "registered");

    // Removing the stored value uncovers the registered one again.
    ASSERT_TRUE(defaults.removeObjectForKey("size"));
    EXPECT_EQ(defaults.integerForKey("size"), 10);
    // Registering later does not hide a stored value.
    defaults.registerDefaults(Value::Dictionary{{"flag", true}});
    EXPECT_FALSE(defaults.boolForKey("flag"));

    EXPECT_TRUE(defaults.objectForKey("missing").isNull());
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_EQ(defaults.stringForKey("missing"), "");
    EXPECT_EQ(defaults.dictionaryRepresentation()["name"].asString(), "registered");
}

TEST_F(UserDefaultsTest, TypedGettersAndSetters)
{
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setDouble(1.5, "double"));
    ASSERT_TRUE(defaults.setString("text", "string"));
    ASSERT_TRUE(defaults.setObject(Value::Array{1, "a"}, "array"));
    ASSERT_TRUE(defaults.setObject(Value::Dictionary{{"x", 1}}, "dictionary"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("double"), 1.5);
    EXPECT_EQ(defaults.integerForKey("double"), 1);
    EXPECT_EQ(defaults.stringForKey("string"), "text");
    EXPECT_EQ(defaults.arrayForKey("array"), (Value::Array{1, "a"}));
    EXPECT_EQ(defaults.dictionaryForKey("dictionary"), (Value::Dictionary{{"x", 1}}));
    EXPECT_TRUE(defaults.arrayForKey("string").empty());

    // Setting null removes; objects cannot be stored and change nothing.
    ASSERT_TRUE(defaults.setObject(Value(), "string"));
    EXPECT_TRUE(defaults.objectForKey("string").isNull());
    struct Thing : base::Object { };
    EXPECT_FALSE(defaults.setObject(Value(std::make_shared<Thing>()), "double"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("double"), 1.5);
}

TEST_F(UserDefaultsTest, ValuesPersistAcrossInstancesOnOneFile)
{
    {
        UserDefaults first(path);
        first.registerDefaults(Value::Dictionary{{"registered", 1}});
        ASSERT_TRUE(first.setString("kept", "key"));
        ASSERT_TRUE(first.setObject(Value::Dictionary{{"nested", Value::Array{1.5, "ü"}}}, "complex"));
        ASSERT_TRUE(first.synchronize());

        UserDefaults second(path);
        EXPECT_EQ(second.stringForKey("key"), "kept");
        EXPECT_EQ(second.objectForKey("complex")["nested"].at(1).asString(), "ü");
        // Registered values belong to an instance and are never written.
        EXPECT_TRUE(second.objectForKey("registered").isNull());
    }
    // The file is a real property list.
    auto stored = base::PropertyList::fromFile(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["key"].asString(), "kept");
}

TEST_F(UserDefaultsTest, ChangesFromAnotherInstanceAreNotLost)
{
    UserDefaults a(path);
    UserDefaults b(path);
    ASSERT_TRUE(a.setInteger(1, "fromA"));
    ASSERT_TRUE(b.setInteger(2, "fromB"));
    EXPECT_EQ(b.integerForKey("fromA"), 1);
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(a.integerForKey("fromB"), 2);
    ASSERT_TRUE(b.removeObjectForKey("fromA"));
    ASSERT_TRUE(a.synchronize());
    EXPECT_TRUE(a.objectForKey("fromA").isNull());

    UserDefaults later(path);
    EXPECT_EQ(later.dictionaryRepresentation(), Value(Value::Dictionary{{"fromB", 2}}));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsFromAFile)
{
    std::string registered = folder + "/Defaults.plist";
    ASSERT_TRUE(base::PropertyList::writeFile(Value::Dictionary{{"zoom", 2.0}}, registered,
                                              base::PropertyList::Format::XML));
    UserDefaults defaults(path);
    std::string error;
    ASSERT_TRUE(defaults.registerDefaultsFromFile(registered, &error)) << error;
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("zoom"), 2.0);

    ASSERT_TRUE(FileManager::writeAtomically(folder + "/bad.plist", std::string_view("not a plist")));
    EXPECT_FALSE(defaults.registerDefaultsFromFile(folder + "/bad.plist", &error));
    EXPECT_FALSE(defaults.registerDefaultsFromFile(folder + "/missing.plist"));
}

TEST_F(UserDefaultsTest, UnreadableFileCountsAsEmpty)
{
    ASSERT_TRUE(FileManager::createDirectory(folder + "/prefs", true));
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("garbage")));
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.dictionaryRepresentation().count(), 0u);
    ASSERT_TRUE(defaults.setBool(true, "fresh"));
    EXPECT_TRUE(UserDefaults(path).boolForKey("fresh"));
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndRetriedBySynchronize)
{
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(FileManager::createDirectory(path, true));
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.setInteger(5, "value"));
    EXPECT_EQ(defaults.integerForKey("value"), 5);
    EXPECT_FALSE(defaults.synchronize());

    ASSERT_TRUE(FileManager::removeItem(path));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).integerForKey("value"), 5);
}

TEST_F(UserDefaultsTest, StandardCanBeRedirected)
{
    std::string first = folder + "/standard/one.plist";
    UserDefaults::setStandardPath(first);
    EXPECT_EQ(UserDefaults::standard().path(), first);
    ASSERT_TRUE(UserDefaults::standard().setString("one", "which"));

    std::string second = folder + "/standard/two.plist";
    UserDefaults::setStandardPath(second);
    EXPECT_EQ(UserDefaults::standard().stringForKey("which"), "");
    EXPECT_EQ(UserDefaults(first).stringForKey("which"), "one");
}

TEST(UserDefaultsLocation, DefaultPathUsesConfigurationFolderAndIdentifier)
{
    std::string identifier = UserDefaults::applicationIdentifier();
    EXPECT_TRUE(FileManager::isSafeFileName(identifier));
    EXPECT_EQ(UserDefaults::defaultStandardPath(),
              FileManager::userConfigurationDirectory() + "/" + identifier + "/" + identifier + ".plist");
}
