// Named images: SVG files from the resources, rendered with librsvg and cached.
#include "Image.h"

#include "Bundle.h"
#include "CairoImage.h"
#include "Log.h"
#include "SharedLibrary.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace gfx {

namespace {

struct NamedImages {
    std::mutex mutex;
    std::string searchPath; // empty: the main bundle's Resources/Images
    std::map<std::tuple<std::string, double, double, double>, Image> cache;
};

NamedImages& namedImages()
{
    static NamedImages instance;
    return instance;
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The SVG library, loaded when the first named image is rendered rather than with the
// program: it and the libraries it brings (XML, pixbuf loaders) are a part of what the
// dynamic loader does before main, and the first images are rendered on a worker while
// the files given at launch wait. Null when it cannot be loaded.
struct Rsvg {
    decltype(&::rsvg_handle_new_from_file) newFromFile = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels = nullptr;
    decltype(&::rsvg_handle_render_document) renderDocument = nullptr;
};

const Rsvg* rsvgLibrary()
{
    static const Rsvg* const library = []() -> const Rsvg* {
        static base::SharedLibrary shared("librsvg-2.so.2", "the SVG library");
        static Rsvg functions;
        shared.bind(functions.newFromFile, "rsvg_handle_new_from_file");
        shared.bind(functions.intrinsicSizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
        shared.bind(functions.renderDocument, "rsvg_handle_render_document");
        if (!shared.complete()) {
            if (shared.loaded())
                VXLogError("the SVG library is not usable");
            return nullptr;
        }
        return &functions;
    }();
    return library;
}

Image render(const std::string& path, Size pointSize, double backingScale)
{
    const Rsvg* rsvg = rsvgLibrary();
    if (!rsvg) {
        VXLogError("cannot load named image ", path, ": SVG files cannot be read");
        return Image();
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg->newFromFile(path.c_str(), &error);
    if (!handle) {
        VXLogError("cannot load named image ", path, ": ", error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return Image();
    }
    if (pointSize.width <= 0 || pointSize.height <= 0) {
        double w = 0, h = 0;
        if (!rsvg->intrinsicSizeInPixels(handle, &w, &h) || w <= 0 || h <= 0) {
            VXLogError("named image ", path, " declares no size and none was asked");
            g_object_unref(handle);
            return Image();
        }
        pointSize = { w, h };
    }
    const int pw = std::max(1, static_cast<int>(std::lround(pointSize.width * backingScale)));
    const int ph = std::max(1, static_cast<int>(std::lround(pointSize.height * backingScale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport { 0, 0, double(pw), double(ph) };
    const bool ok = rsvg->renderDocument(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    Image image;
    if (ok) {
        image = detail::imageFromCairoSurface(surface, backingScale);
    } else {
        VXLogError("cannot render named image ", path, ": ", error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
    cairo_surface_destroy(surface);
    return image;
}

} // namespace

Image Image::named(const std::string& name, Size pointSize, double backingScale)
{
    if (!isPlainName(name)) {
        VXLogError("invalid image name \"", name, "\"");
        return Image();
    }
    if (!(backingScale > 0) || !std::isfinite(backingScale)) backingScale = 1.0;
    NamedImages& images = namedImages();
    const auto key = std::make_tuple(name, pointSize.width, pointSize.height, backingScale);
    {
        std::lock_guard lock(images.mutex);
        if (auto it = images.cache.find(key); it != images.cache.end()) return it->second;
    }
    const std::string path = namedImageSearchPath() + "/" + name + ".svg";
    Image image = render(path, pointSize, backingScale);
    if (image.isEmpty()) return image; // not cached, so a file that appears later is found
    std::lock_guard lock(images.mutex);
    images.cache.emplace(key, image);
    return image;
}

Image Image::named(const std::string& name, double backingScale) { return named(name, Size {}, backingScale); }

void Image::setNamedImageSearchPath(const std::string& folder)
{
    NamedImages& images = namedImages();
    std::lock_guard lock(images.mutex);
    images.searchPath = folder;
    images.cache.clear();
}

std::string Image::namedImageSearchPath()
{
    NamedImages& images = namedImages();
    {
        std::lock_guard lock(images.mutex);
        if (!images.searchPath.empty()) return images.searchPath;
    }
    return base::Bundle::main().resourcePath() + "/Images";
}

void Image::clearNamedImageCache()
{
    NamedImages& images = namedImages();
    std::lock_guard lock(images.mutex);
    images.cache.clear();
}

} // namespace gfx
