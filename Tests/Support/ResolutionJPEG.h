#pragma once

// A small JPEG (64 x 64, grey) whose resolution is stated exactly as a test asks: the JFIF
// header's density unit and numbers (or no JFIF header, as camera files have) and, when
// asked, an EXIF directory holding XResolution and YResolution with or without a
// ResolutionUnit. Tests that link the graphics library
// include it.

#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace solvane_test {

struct JPEGResolution {
    int jfifUnit = 0;        // 0: an aspect ratio only, 1: dots per inch, 2: dots per centimetre
    int jfifX = 1, jfifY = 1;
    std::optional<double> exifResolution; // XResolution and YResolution, whole numbers
    std::optional<int> exifUnit;          // ResolutionUnit; none leaves the tag out
    bool jfifSegment = true;              // false: no JFIF header at all, as in camera files
};

// Empty when the encoder gave no JFIF header to set.
inline std::vector<uint8_t> jpegWithResolution(const JPEGResolution& r)
{
    gfx::Image grey(64, 64, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = grey.mutableRow(y) + x * 4;
            p[0] = p[1] = p[2] = uint8_t(64 + x + y);
            p[3] = 255;
        }
    auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
    destination->addImage(grey);
    if (!destination->finalize())
        return {};
    std::vector<uint8_t> bytes = destination->data();
    // FF D8, then the JFIF segment: FF E0, length 16, "JFIF\0", version, unit, X, Y, thumbnail.
    const uint8_t jfif[] = { 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0 };
    if (bytes.size() < 20 || !std::equal(std::begin(jfif), std::end(jfif), bytes.begin() + 2))
        return {};
    bytes[13] = uint8_t(r.jfifUnit);
    bytes[14] = uint8_t(r.jfifX >> 8);
    bytes[15] = uint8_t(r.jfifX);
    bytes[16] = uint8_t(r.jfifY >> 8);
    bytes[17] = uint8_t(r.jfifY);
    if (!r.exifResolution) {
        if (!r.jfifSegment)
            bytes.erase(bytes.begin() + 2, bytes.begin() + 20);
        return bytes;
    }

    // A little-endian TIFF directory with the resolution tags, in an APP1 "Exif" segment
    // right after the JFIF one.
    std::vector<uint8_t> tiff = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    auto put16 = [&](uint32_t v) {
        tiff.push_back(uint8_t(v));
        tiff.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t entries = r.exifUnit ? 3 : 2;
    const uint32_t values = 8 + 2 + 12 * entries + 4;
    put16(entries);
    put16(0x011A); // XResolution, one RATIONAL
    put16(5);
    put32(1);
    put32(values);
    put16(0x011B); // YResolution
    put16(5);
    put32(1);
    put32(values + 8);
    if (r.exifUnit) {
        put16(0x0128); // ResolutionUnit, one SHORT
        put16(3);
        put32(1);
        put16(uint32_t(*r.exifUnit));
        put16(0);
    }
    put32(0); // no next directory
    const uint32_t whole = uint32_t(std::lround(*r.exifResolution));
    for (int i = 0; i < 2; ++i) {
        put32(whole);
        put32(1);
    }
    std::vector<uint8_t> segment = { 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0 };
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    bytes.insert(bytes.begin() + 20, segment.begin(), segment.end());
    if (!r.jfifSegment)
        bytes.erase(bytes.begin() + 2, bytes.begin() + 20);
    return bytes;
}

} // namespace solvane_test
