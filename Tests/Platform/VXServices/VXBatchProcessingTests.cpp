#include "VXBatchProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(BatchProcessing, OffersWritableTypesWithReadableNamesInTheSameOrder)
{
    auto types = VXBatchProcessing::saveTypes();
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], "public.jpeg");
    EXPECT_NE(std::find(types.begin(), types.end(), "public.tiff"), types.end());
    auto names = VXBatchProcessing::readableSaveTypesForSaveTypes(types);
    ASSERT_EQ(names.size(), types.size());
    EXPECT_EQ(names[0], "JPEG");
    EXPECT_EQ(VXBatchProcessing::readableSaveTypesForSaveTypes({ "com.example.unknown" }),
              std::vector<std::string>{ "com.example.unknown" });
    EXPECT_EQ(VXBatchProcessing::preferredFileNameExtensionForType("public.png"), "png");
    EXPECT_EQ(VXBatchProcessing::preferredFileNameExtensionForType("com.example.unknown"), "");
}
