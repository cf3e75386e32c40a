#pragma once

#include "Image.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace solvane_test {

// Compares a picture with a reference image checked by eye, kept in the source tree
// (`relativePath` from the repository root). SOLVANE_UPDATE_REFERENCES=1 writes the
// reference anew first. Pixels may differ by `tolerance` per channel, and up to `fraction`
// of them may differ more: text edges vary a little between font builds.
inline ::testing::AssertionResult matchesReference(const gfx::Image& shot, const std::string& relativePath,
                                                   double tolerance = 4.0 / 255, double fraction = 0.01)
{
    const std::string reference = testpaths::source(relativePath);
    if (std::getenv("SOLVANE_UPDATE_REFERENCES") && !shot.writePNG(reference))
        return ::testing::AssertionFailure() << "could not write " << reference;
    gfx::Image expected = gfx::Image::readPNG(reference);
    if (expected.isEmpty())
        return ::testing::AssertionFailure() << "missing " << reference;
    if (expected.pixelWidth() != shot.pixelWidth() || expected.pixelHeight() != shot.pixelHeight())
        return ::testing::AssertionFailure() << relativePath << " is " << expected.pixelWidth() << "×"
                                             << expected.pixelHeight() << ", the picture " << shot.pixelWidth() << "×"
                                             << shot.pixelHeight();
    long differing = 0;
    for (int y = 0; y < expected.pixelHeight(); ++y)
        for (int x = 0; x < expected.pixelWidth(); ++x)
            differing += shot.pixel(x, y).isEqual(expected.pixel(x, y), tolerance) ? 0 : 1;
    const double allowed = fraction * expected.pixelWidth() * expected.pixelHeight();
    if (differing >= allowed)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << relativePath << " (allowed "
                                             << allowed << ")";
    return ::testing::AssertionSuccess();
}

} // namespace solvane_test
