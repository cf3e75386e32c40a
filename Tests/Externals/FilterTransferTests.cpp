// The filter plug-in's pixel transfer against the test host: the tiled, planar read into
// one interleaved picture, the 16-bit scaling both ways, the selection and the kept fourth
// plane, and a write-back that never reads outside the edited picture.

#include "VXFilterTestHost.h"
#include "VXHostImageTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint16_t read16(const VXHostImage& image, int x, int y, int p)
{
    uint16_t value;
    std::memcpy(&value, image.pixels.data() + ((size_t(y) * size_t(image.width) + size_t(x)) * size_t(image.planes) + size_t(p)) * 2, 2);
    return value;
}

// A float bitmap of one value in every colour component.
VXResultBitmap floatBitmap(int width, int height, float value)
{
    VXResultBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.componentSize = 4;
    bitmap.bytes.resize(size_t(width) * size_t(height) * 16);
    auto* f = reinterpret_cast<float*>(bitmap.bytes.data());
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        f[i * 4 + 0] = f[i * 4 + 1] = f[i * 4 + 2] = value;
        f[i * 4 + 3] = 1;
    }
    return bitmap;
}

TEST(FilterTransfer, SixteenBitSamplesAreDoubledOnTheWayIn)
{
    VXFilterTestHost host(4, 1, 3, 16);
    const uint16_t in[] = { 32768, 16384, 1, 0 };
    const uint16_t out[] = { 65535, 32768, 2, 0 };
    for (int x = 0; x < 4; ++x) host.setSample(x, 0, 0, in[x]);
    VXResult result = 0;
    auto image = vxfilter::CreateImage(host.record(), nullptr, &result);
    ASSERT_TRUE(image);
    EXPECT_EQ(result, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(read16(*image, x, 0, 0), out[x]) << "sample " << in[x];
}

struct WriteCase {
    const char* name;
    int depth;
    int componentSize;
    double component; // float value, or the integer component
    uint16_t expected;
};

class FilterWriteBack : public testing::TestWithParam<WriteCase> { };

TEST_P(FilterWriteBack, ComponentBecomesTheHostSample)
{
    const WriteCase& row = GetParam();
    VXFilterTestHost host(1, 1, 3, row.depth);
    VXResultBitmap bitmap;
    bitmap.width = bitmap.height = 1;
    bitmap.componentSize = row.componentSize;
    bitmap.bytes.assign(size_t(4 * row.componentSize), 0);
    if (row.componentSize == 4) {
        float v = float(row.component);
        std::memcpy(bitmap.bytes.data(), &v, 4);
    } else if (row.componentSize == 2) {
        auto v = uint16_t(row.component);
        std::memcpy(bitmap.bytes.data(), &v, 2);
    } else {
        bitmap.bytes[1] = uint8_t(row.component); // red follows alpha
    }
    VXResult result = 0;
    vxfilter::WriteBitmap(host.record(), bitmap, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.result(0, 0, 0), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterWriteBack,
    testing::Values(WriteCase { "Float16White", 16, 4, 1.0, 32768 }, WriteCase { "Float16Half", 16, 4, 0.5, 16384 },
                    WriteCase { "Float16JustUnderHalfAStep", 16, 4, 0.49 / 32767.5, 0 },
                    WriteCase { "Short16White", 16, 2, 65535, 32768 }, WriteCase { "Short16Two", 16, 2, 2, 1 },
                    WriteCase { "Short16Black", 16, 2, 0, 0 }, WriteCase { "Byte8White", 8, 1, 255, 255 },
                    WriteCase { "Byte8Mid", 8, 1, 128, 128 }, WriteCase { "Byte8One", 8, 1, 1, 1 },
                    WriteCase { "Float8Half", 8, 4, 0.5, 128 }, WriteCase { "Float8Over", 8, 4, 1.5, 255 }),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A 16-bit picture that comes back unedited gives the host every one of its codes again,
// from black to the host's white (32768), through the doubling on the way in and the 16-bit
// bitmap on the way back.
TEST(FilterTransfer, EverySixteenBitCodeComesBackUnedited)
{
    constexpr int kCodes = 32769;
    VXFilterTestHost host(kCodes, 1, 3, 16);
    for (int x = 0; x < kCodes; ++x)
        for (int p = 0; p < 3; ++p) host.setSample(x, 0, p, uint16_t(p == 1 ? kCodes - 1 - x : x));
    host.setTileSize(1, 4096);
    VXResult result = 0;
    auto image = vxfilter::CreateImage(host.record(), nullptr, &result);
    ASSERT_TRUE(image);
    auto bitmap = vxfilter::CreateBitmapData(image->toImage(), {}, {});
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->componentSize, 2);
    vxfilter::WriteBitmap(host.record(), *bitmap, nullptr, &result);
    ASSERT_EQ(result, 0);
    int changed = 0;
    for (int x = 0; x < kCodes; ++x)
        for (int p = 0; p < 3; ++p)
            if (host.result(x, 0, p) != host.sample(x, 0, p) && ++changed <= 3)
                ADD_FAILURE() << "code " << host.sample(x, 0, p) << " came back as " << host.result(x, 0, p);
    EXPECT_EQ(changed, 0);
}

TEST(FilterTransfer, FloatResultsAreClampedAndNaNIsBlack)
{
    gfx::Image image(3, 1, gfx::PixelFormat::RGBAFloat32);
    float* row = image.mutableRowFloat(0);
    const float values[] = { 1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN() };
    for (int x = 0; x < 3; ++x) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = values[x], row[x * 4 + 3] = 1;
    auto bitmap = vxfilter::CreateBitmapData(image, {}, {});
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->componentSize, 4);
    const auto* f = reinterpret_cast<const float*>(bitmap->bytes.data());
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(f[8], 0.0f);
}

TEST(FilterTransfer, RaggedLastTilesAreCutToTheFilterRectangle)
{
    VXFilterTestHost host(100, 40, 3, 8);
    host.fillPattern();
    host.setTileSize(32, 64);
    VXResult result = 0;
    auto image = vxfilter::CreateImage(host.record(), nullptr, &result);
    ASSERT_TRUE(image);

    const VXRect32 tiles[] = { { 0, 0, 32, 64 }, { 0, 64, 32, 100 }, { 32, 0, 40, 64 }, { 32, 64, 40, 100 } };
    ASSERT_EQ(host.inputRequests().size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const auto& request = host.inputRequests()[i];
        const VXRect32& want = tiles[i / 3];
        EXPECT_EQ(request.plane, int(i % 3));
        EXPECT_TRUE(request.rect.top == want.top && request.rect.left == want.left && request.rect.bottom == want.bottom
                    && request.rect.right == want.right)
            << "request " << i << ": " << request.rect.top << "," << request.rect.left << "," << request.rect.bottom << ","
            << request.rect.right;
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(image->pixels[(size_t(y) * 100 + size_t(x)) * 3 + size_t(p)], host.sample(x, y, p)) << x << "," << y;
}

// A round selection away from the corner of a 4-plane 16-bit document.
TEST(FilterTransfer, SelectionAndFourthPlaneTravelAndComeBack)
{
    VXFilterTestHost host(40, 30, 4, 16);
    host.fillPattern();
    host.setTileSize(7, 9);
    const VXRect32 bounds { 5, 8, 25, 32 };
    std::vector<uint8_t> mask(size_t(24 * 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            mask[size_t(y * 24 + x)] = (std::pow((x - 11.5) / 12, 2) + std::pow((y - 9.5) / 10, 2)) <= 1 ? 255 : 0;
    host.setSelection(bounds, mask);

    std::vector<uint8_t> kept;
    VXResult result = 0;
    auto image = vxfilter::CreateImage(host.record(), &kept, &result);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 24);
    EXPECT_EQ(image->height, 20);
    EXPECT_TRUE(image->skipLastPlane);
    ASSERT_EQ(kept.size(), size_t(24 * 20 * 2));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            bool selected = host.isSelected(x + 8, y + 5);
            uint16_t raw = host.sample(x + 8, y + 5, 0);
            EXPECT_EQ(read16(*image, x, y, 0), selected ? uint16_t(std::min(65535, raw * 2)) : 0) << x << "," << y;
            uint16_t keptValue;
            std::memcpy(&keptValue, kept.data() + (size_t(y) * 24 + size_t(x)) * 2, 2);
            EXPECT_EQ(keptValue, selected ? host.sample(x + 8, y + 5, 3) : 0);
        }

    // The edited picture holds something else in every component; the fourth plane still
    // comes back as it was read.
    vxfilter::WriteBitmap(host.record(), floatBitmap(24, 20, 0.25f), &kept, &result);
    host.flush();
    EXPECT_EQ(result, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int p = 0; p < 4; ++p) {
                uint16_t want = !host.isSelected(x, y) ? host.sample(x, y, p) : p < 3 ? uint16_t(8192) : host.sample(x, y, 3);
                ASSERT_EQ(host.result(x, y, p), want) << x << "," << y << " plane " << p;
            }
}

// A crop in the application gives back a smaller picture: what it covers is written, the
// rest of the filter rectangle stays, and nothing is read beyond the bitmap.
TEST(FilterTransfer, ASmallerEditedPictureWritesOnlyWhatItCovers)
{
    VXFilterTestHost host(50, 40, 3, 8);
    host.fillPattern();
    VXResult result = 0;
    vxfilter::WriteBitmap(host.record(), floatBitmap(20, 10, 1.0f), nullptr, &result);
    host.flush();
    EXPECT_EQ(result, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(host.result(x, y, 1), (x < 20 && y < 10) ? 255 : host.sample(x, y, 1)) << x << "," << y;
}

TEST(FilterTransfer, NoBitmapForTheEditedPictureIsAnError)
{
    VXFilterTestHost host(4, 4, 3, 8);
    host.fillPattern();
    VXResult result = 0;
    vxfilter::UpdateImage(host.record(), gfx::Image(), {}, nullptr, &result);
    EXPECT_EQ(result, kVXParameterError);
    EXPECT_EQ(host.advanceCalls(), 0);
}

struct ReadFailureCase {
    const char* name;
    int tileHeight;
    int failAfter;
    int abortAfter;
    VXResult expected;
};

class FilterReadFailure : public testing::TestWithParam<ReadFailureCase> { };

TEST_P(FilterReadFailure, GivesNoPictureAndTheCode)
{
    const ReadFailureCase& row = GetParam();
    VXFilterTestHost host(20, 20, 3, 8);
    host.setTileSize(row.tileHeight, 8);
    host.failAdvanceAfter = row.failAfter;
    host.failAdvanceCode = -1234;
    host.abortAfterChecks = row.abortAfter;
    VXResult result = 0;
    EXPECT_FALSE(vxfilter::CreateImage(host.record(), nullptr, &result));
    EXPECT_EQ(result, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterReadFailure,
    testing::Values(ReadFailureCase { "TileSizeZero", 0, 0, -1, kVXBadParameters },
                    ReadFailureCase { "HostErrorPassedThrough", 8, 4, -1, -1234 },
                    ReadFailureCase { "AbortIsTheUsersCancel", 8, 0, 2, kVXUserCanceled }),
    [](const testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.name); });

TEST(FilterTransfer, APictureTooLargeToAddressIsAMemoryError)
{
    VXFilterTestHost host(1, 1, 3, 16);
    host.record().filterRect = { 0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() };
    VXResult result = 0;
    EXPECT_FALSE(vxfilter::CreateImage(host.record(), nullptr, &result));
    EXPECT_EQ(result, kVXMemoryFull);
}

} // namespace
