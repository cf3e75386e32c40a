#pragma once

// JPEGs written by libjpeg itself, with the colour sampling, quality and restart interval a
// test asks for (the application's encoder chooses its own). Tests that link libjpeg
// include it.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace solvane_test {

struct LibJpegSettings {
    int quality = 85;
    int hSample = 2, vSample = 2; // of luminance: 2, 2 keeps colour at half resolution both ways
    unsigned restart = 0;         // restart interval in MCUs; 0 for none
    bool grey = false;
};

// rows(y): row y of the picture, width × components bytes (3: RGB, 4: RGBA).
inline std::vector<uint8_t> libJpegOf(int width, int height, int components, const std::function<const uint8_t*(int y)>& rows,
                                      const LibJpegSettings& settings)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (settings.grey)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = settings.hSample;
    cinfo.comp_info[0].v_samp_factor = settings.vSample;
    cinfo.restart_interval = settings.restart;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

} // namespace solvane_test
