// Quality of the noise reduction on what users have: photographs with noise put in before a
// JPEG encode with 4:2:0 colour, as cameras and phones write it (the encoder rounds part of
// the noise away and leaves what stays coarser than one pixel, in luminance and more so in
// colour), at quality 85 and 95. The photos: from the test data a plain sky over a harbour,
// leaf veins, bark and snow, autumn trees, two small park photos (halved, DSCN0010 and
// DSCN0021), and the kind a photographer meets that hide noise among texture: dark, finely
// textured scenes (a forest, a field of grass, grass in shade, bark and needles), darkened in
// linear light as an underexposed frame is, a dusk scene with lamps, and skin; and finely
// textured pictures stored without loss in Debian's packages (tools/bootstrap --bench
// installs them): a field of grass, flowers among leaves, a field of tulips, a rock with moss
// over water, and the flowers darkened. A third of the cases are held out of tuning (marked
// so), and the means at the end are given for the tuned and the held-out cases apart.
// Each noisy file is rendered by the engine as it is and through the noise-reduction filter
// at each strength preset of the denoise tool, and compared with the clean picture (darkened
// the same way) rendered the same way.
//
// Prints per case and preset: PSNR over R, G and B; SSIM (the mean over R, G and B of 7 × 7
// windows); the colour-difference error (RMS of BT.601 Cb and Cr against the clean picture,
// in 8-bit steps); the PSNR of the flat pixels (a plain sky's); how much the preset took
// away (RMS, 8-bit steps); the tile seam: how far the whole render and a render of the same
// picture as a region whose tiles meet on other lines differ on average over the worst run of
// kSeamRun values along a row or a column (8-bit steps; a seam is a line along which a tile's
// result depends on where the tile lies, and a picture's own edges that happen to lie on a
// tile line are none); the block grid (see blockGrid()); and the halo beside strong edges
// (see halo()).
//
// Beside them, on a case whose clean picture a blind estimate reads as carrying half the
// noise put in or more (its fine texture looks like noise: gravel, a park's foliage, a
// field of grass seen from above), the peers that read the noise from the picture as our
// tool must (denoise_peers.py --blind-peers: scikit-image's non-local means and total
// variation and OpenCV's fast non-local means, each at its one strength for every noise),
// scored the same way. Every blind method falls below the input on such a picture.
//
// Judges each case on its own, and exits with 1 when on any of them: a preset ends below the
// noisy input in PSNR or SSIM, or, on a case whose texture looks like noise, a preset loses
// more than the best blind peer loses on the same file (kPeerSlack dB, kPeerSlackSsim); the
// presets are out of order (a stronger preset more than
// kOrderSlack dB below the one before); Maximum is not kApart dB above High (where the noise
// leaves room for a stronger preset: sigma 10 and up; these two not on a case whose texture
// looks like noise, where a stronger preset takes more of it by nature: shown there as "not
// judged"); a seam shows (above kMostSeam); a block
// grid shows (above kMostGrid and above the noisy JPEG's own, whose 8 x 8 blocks lie on the
// same lines); or a preset goes further beyond strong edges than the noisy input
// does (a halo).
//
//   denoise_quality [case name part]

#include "../BenchPhoto.h"
#include "../../Tests/Support/LibJpegWriter.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "VXIPEffectsProvider.h"
#include "VXKavoProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kMostGrid = 1.1;
constexpr double kMostSeam = 0.5; // 8-bit steps, over a run of kSeamRun values
constexpr int kSeamRun = 16;
constexpr double kOrderSlack = 0.1, kApart = 0.1;
constexpr double kPeerSlack = 0.2, kPeerSlackSsim = 0.002;
// Where the region render for the seam measure starts and ends, from the picture's edges:
// odd offsets, so that its tiles (however many rows a render's tiles take) meet on other lines
// than the whole render's.
constexpr int kSeamLeft = 101, kSeamRight = 13, kSeamTop = 29, kSeamBottom = 37;

struct Preset {
    std::string name;
    double strength = 0;
    base::Value effects;
};

std::vector<Preset> loadPresets()
{
    std::vector<Preset> presets;
    auto list = base::PropertyList::fromFile(std::string(SOLVANE_RESOURCES_DIR) + "/BundleDenoisePresetInfo.plist");
    if (!list || !list->isArray())
        return presets;
    for (const auto& row : list->asArray())
        presets.push_back({ row["Name"].asString(), double(row["discreteValue"].asInt()), row["Effects"] });
    return presets;
}

std::string writePng(const gfx::Image& image, const std::string& file)
{
    auto dest = gfx::ImageDestination::createWithFile(file, gfx::ImageType::PNG);
    dest->addImage(image, {});
    if (!dest->finalize())
        std::abort();
    return file;
}

// A JPEG with colour at half resolution both ways at any quality, as cameras and phones
// write even their finest.
std::string writeJpeg(const gfx::Image& image, const std::string& file, int quality)
{
    const auto bytes = solvane_test::libJpegOf(image.pixelWidth(), image.pixelHeight(), 4,
                                               [&](int y) { return image.row(y); }, { quality, 2, 2 });
    if (!base::FileManager::writeAtomically(file, bytes))
        std::abort();
    return file;
}

// The file rendered at full size, with the preset when given; with `seam`, also the same
// picture rendered as a region whose tiles meet on other lines (kSeamLeft, kSeamBottom from the
// picture's left and bottom), and the seam measure (see the top).
gfx::Image render(const std::string& file, const Preset* preset, double* seam = nullptr)
{
    auto p = VXKavoProcessor::create();
    bool done = false;
    p->loadImageFromURL(file, [&](auto, auto) { done = true; });
    while (!done)
        base::RunLoop::main().runFor(0.001);
    if (preset) {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer", false);
        p->activeLayer()->addLayer(filter);
        auto strength = filter->effects()[0]->parameterWithIdentifier("DullParameter");
        strength->setValue(preset->strength);
        strength->setOptionalData(preset->effects, kVXParameterOptionalDataDenoise);
    }
    gfx::Image out;
    p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                          [&](auto image, auto, auto) { out = image->CGImage(); });
    out = out.converted(gfx::PixelFormat::RGBA8);
    if (seam) {
        *seam = 0;
        const int W = out.pixelWidth(), H = out.pixelHeight();
        const int w = W - kSeamLeft - kSeamRight, h = H - kSeamTop - kSeamBottom;
        if (w < 1 || h < 1)
            return out;
        gfx::Image part;
        // Region in frame coordinates (y up).
        p->processImageRect(gfx::Rect(kSeamLeft, kSeamBottom, w, h), { double(w), double(h) }, false,
                            [&](auto image, auto, auto, auto, auto) {
                                if (image)
                                    part = image->CGImage();
                            });
        part = part.converted(gfx::PixelFormat::RGBA8);
        if (part.pixelWidth() != w || part.pixelHeight() != h) {
            *seam = 255.0;
            return out;
        }
        // A seam is a line along which one render is lighter or darker than the other: the
        // mean difference over a run of kSeamRun values along a row or a column. Rounding
        // differs by a step here and there, and its runs average out.
        std::vector<double> d(static_cast<size_t>(w) * h);
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    d[size_t(y) * w + x] = double(part.row(y)[x * 4 + c]) - out.row(kSeamTop + y)[(kSeamLeft + x) * 4 + c];
            for (int y = 0; y < h; ++y)
                for (int x = 0; x + kSeamRun <= w; ++x) {
                    double sum = 0;
                    for (int k = 0; k < kSeamRun; ++k)
                        sum += d[size_t(y) * w + x + k];
                    *seam = std::max(*seam, std::abs(sum) / kSeamRun);
                }
            for (int x = 0; x < w; ++x)
                for (int y = 0; y + kSeamRun <= h; ++y) {
                    double sum = 0;
                    for (int k = 0; k < kSeamRun; ++k)
                        sum += d[size_t(y + k) * w + x];
                    *seam = std::max(*seam, std::abs(sum) / kSeamRun);
                }
        }
    }
    return out;
}

// A photo of the test data, reduced by `reduce` (the mean of each block, which leaves it
// cleaner than the camera wrote it), cut to w × h from (left, top) and its exposure moved by
// `stops` in linear light; opaque RGBA8.
gfx::Image clean(const std::string& name, int reduce, int left, int top, int w, int h, double stops)
{
    auto source = gfx::ImageSource::createWithFile(name.front() == '/' ? name : std::string(SOLVANE_TESTDATA_DIR) + "/photos/" + name);
    const gfx::Image decoded = source ? source->createImage().converted(gfx::PixelFormat::RGBA8) : gfx::Image();
    w = std::min(w, decoded.pixelWidth() / reduce - left);
    h = std::min(h, decoded.pixelHeight() / reduce - top);
    if (w < 64 || h < 64)
        return {};
    gfx::Image out(w, h, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < reduce; ++j)
                    for (int i = 0; i < reduce; ++i)
                        sum += decoded.row((top + y) * reduce + j)[((left + x) * reduce + i) * 4 + c];
                out.mutableRow(y)[x * 4 + c] = c == 3 ? 255 : static_cast<uint8_t>((sum + reduce * reduce / 2) / (reduce * reduce));
            }
    if (stops != 0) {
        const double gain = std::pow(2.0, stops);
        std::array<uint8_t, 256> curve {};
        for (int v = 0; v < 256; ++v)
        {
            const double e = v / 255.0, linear = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
            const double l = std::min(1.0, gain * linear);
            curve[v] = static_cast<uint8_t>(std::lround(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                if (x % 4 != 3)
                    out.mutableRow(y)[x] = curve[out.row(y)[x]];
    }
    return out;
}

gfx::Image withNoise(const gfx::Image& clean, double sigma, unsigned seed)
{
    gfx::Image noisy = clean;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int y = 0; y < noisy.pixelHeight(); ++y) {
        uint8_t* row = noisy.mutableRow(y);
        for (int x = 0; x < noisy.pixelWidth(); ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(row[x * 4 + c] + noise(rng)), 0L, 255L));
    }
    return noisy;
}

double psnrOf(double mse) { return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); }

// Over R, G and B; only where `only` is true when given.
double psnr(const gfx::Image& a, const gfx::Image& b, const std::vector<char>* only = nullptr)
{
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (only && !(*only)[static_cast<size_t>(y) * a.pixelWidth() + x])
                continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.row(y)[x * 4 + c]) - b.row(y)[x * 4 + c];
                sum += d * d;
            }
            n += 3;
        }
    return n ? psnrOf(sum / n) : 0;
}

// The mean SSIM of R, G and B over 7 × 7 windows (sample covariances), as commonly computed.
double ssim(const gfx::Image& a, const gfx::Image& b)
{
    const int w = a.pixelWidth(), h = a.pixelHeight(), r = 3, k = 2 * r + 1;
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255), n = k * k;
    double total = 0;
    size_t count = 0;
    std::vector<double> s[5];
    for (auto& v : s)
        v.assign(static_cast<size_t>(w + 1) * (h + 1), 0.0);
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double p = a.row(y)[x * 4 + c], q = b.row(y)[x * 4 + c];
                const double v[5] = { p, q, p * p, q * q, p * q };
                for (int t = 0; t < 5; ++t) {
                    auto& S = s[t];
                    S[(y + 1) * size_t(w + 1) + x + 1] = v[t] + S[y * size_t(w + 1) + x + 1] + S[(y + 1) * size_t(w + 1) + x]
                        - S[y * size_t(w + 1) + x];
                }
            }
        auto box = [&](int t, int x0, int y0) {
            const auto& S = s[t];
            const size_t W = w + 1;
            return S[(y0 + k) * W + x0 + k] - S[y0 * W + x0 + k] - S[(y0 + k) * W + x0] + S[y0 * W + x0];
        };
        for (int y = 0; y + k <= h; ++y)
            for (int x = 0; x + k <= w; ++x) {
                const double mp = box(0, x, y) / n, mq = box(1, x, y) / n;
                const double vp = (box(2, x, y) / n - mp * mp) * n / (n - 1), vq = (box(3, x, y) / n - mq * mq) * n / (n - 1);
                const double cov = (box(4, x, y) / n - mp * mq) * n / (n - 1);
                total += ((2 * mp * mq + c1) * (2 * cov + c2)) / ((mp * mp + mq * mq + c1) * (vp + vq + c2));
                ++count;
            }
    }
    return count ? total / count : 0;
}

// RMS of the BT.601 colour differences Cb and Cr between two pictures, in 8-bit steps.
double chromaError(const gfx::Image& a, const gfx::Image& b)
{
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const uint8_t* p = a.row(y) + x * 4;
            const uint8_t* q = b.row(y) + x * 4;
            const double dr = double(p[0]) - q[0], dg = double(p[1]) - q[1], db = double(p[2]) - q[2];
            const double cb = -0.168736 * dr - 0.331264 * dg + 0.5 * db, cr = 0.5 * dr - 0.418688 * dg - 0.081312 * db;
            sum += 0.5 * (cb * cb + cr * cr);
        }
    return std::sqrt(sum / (double(a.pixelWidth()) * a.pixelHeight()));
}

// Pixels whose 9 × 9 neighbourhood of the clean picture varies by under 2 steps.
std::vector<char> flatPixels(const gfx::Image& clean)
{
    const int w = clean.pixelWidth(), h = clean.pixelHeight();
    std::vector<char> flat(static_cast<size_t>(w) * h, 0);
    for (int y = 4; y + 4 < h; ++y)
        for (int x = 4; x + 4 < w; ++x) {
            double sum = 0, sum2 = 0;
            for (int j = -4; j <= 4; ++j)
                for (int i = -4; i <= 4; ++i) {
                    const uint8_t* p = clean.row(y + j) + (x + i) * 4;
                    const double l = (p[0] + p[1] + p[2]) / 3.0;
                    sum += l;
                    sum2 += l * l;
                }
            const double mean = sum / 81;
            flat[static_cast<size_t>(y) * w + x] = std::sqrt(std::max(0.0, sum2 / 81 - mean * mean)) < 2.0;
        }
    return flat;
}

// Halos beside strong edges: over the pixels whose 5 × 5 neighbourhood of the clean picture
// spans more than kStrongEdge steps of luminance, the RMS (8-bit steps, over R, G and B) of
// how far a picture goes beyond the range the clean picture's channel has in that
// neighbourhood. Noise goes beyond it too; a filter that rings or haloes adds to it.
constexpr int kStrongEdge = 60;
double halo(const gfx::Image& clean, const gfx::Image& image)
{
    const int w = clean.pixelWidth(), h = clean.pixelHeight(), r = 2;
    double sum = 0;
    size_t n = 0;
    for (int y = r; y + r < h; ++y)
        for (int x = r; x + r < w; ++x) {
            int lo[4] = { 255, 255, 255, 255 }, hi[4] = { 0, 0, 0, 0 };
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    const uint8_t* p = clean.row(y + j) + (x + i) * 4;
                    const int l = (p[0] + p[1] + p[2]) / 3;
                    for (int c = 0; c < 4; ++c) {
                        const int v = c < 3 ? p[c] : l;
                        lo[c] = std::min(lo[c], v);
                        hi[c] = std::max(hi[c], v);
                    }
                }
            if (hi[3] - lo[3] <= kStrongEdge)
                continue;
            for (int c = 0; c < 3; ++c) {
                const int v = image.row(y)[x * 4 + c];
                const double beyond = v > hi[c] ? v - hi[c] : v < lo[c] ? lo[c] - v : 0;
                sum += beyond * beyond;
            }
            n += 3;
        }
    return n ? std::sqrt(sum / n) : 0;
}

// The block grid a result leaves: over its error against the clean picture (luminance),
// the mean step between neighbouring columns (rows) across the lines every 4 pixels, where
// blocks of 8 stepping by 4 meet, against the mean step elsewhere; about 1 with no grid.
// The lines fall in two sets, every 8 pixels from column (row) 0 and from 4. Several clean
// pictures are cut from camera JPEGs and carry their source's own 8 x 8 block edges on one
// of the sets; a result that smooths those edges away shows them in its error, a grid that
// is the clean picture's and not the result's. A set on which the clean picture's own mean
// step is more than kMostGrid times its mean step elsewhere is left out: a grid of blocks
// stepping by 4 shows on the other set as much.
double blockGrid(const gfx::Image& clean, const gfx::Image& image)
{
    const int w = clean.pixelWidth(), h = clean.pixelHeight();
    auto luma = [](const gfx::Image& picture, int x, int y) {
        const uint8_t* a = picture.row(y) + x * 4;
        return (double(a[0]) + a[1] + a[2]) / 3.0;
    };
    // Per direction: the mean steps on either set of lines and off them, of the error and
    // of the clean picture.
    struct Steps {
        double on[2] = { 0, 0 }, off = 0;
        size_t onCount[2] = { 0, 0 }, offCount = 0;
        void add(int at, double step)
        {
            if (at % 4 == 0) {
                on[at % 8 / 4] += step;
                ++onCount[at % 8 / 4];
            } else {
                off += step;
                ++offCount;
            }
        }
    };
    Steps error[2], own[2];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c = luma(clean, x, y), e = luma(image, x, y) - c;
            if (x > 0) {
                const double left = luma(clean, x - 1, y);
                error[0].add(x, std::abs(e - (luma(image, x - 1, y) - left)));
                own[0].add(x, std::abs(c - left));
            }
            if (y > 0) {
                const double above = luma(clean, x, y - 1);
                error[1].add(y, std::abs(e - (luma(image, x, y - 1) - above)));
                own[1].add(y, std::abs(c - above));
            }
        }
    double sum = 0;
    int n = 0;
    for (int d = 0; d < 2; ++d) {
        double on = 0;
        size_t onCount = 0;
        for (int set = 0; set < 2; ++set) {
            const bool ownGrid = own[d].onCount[set] && own[d].offCount && own[d].off > 0
                && (own[d].on[set] / own[d].onCount[set]) / (own[d].off / own[d].offCount) > kMostGrid;
            if (!ownGrid) {
                on += error[d].on[set];
                onCount += error[d].onCount[set];
            }
        }
        if (onCount && error[d].offCount && error[d].off > 0) {
            sum += (on / onCount) / (error[d].off / error[d].offCount);
            ++n;
        }
    }
    return n ? sum / n : 1.0;
}

// RMS of what was taken away (8-bit steps).
double removed(const gfx::Image& input, const gfx::Image& output)
{
    const int w = input.pixelWidth(), h = input.pixelHeight();
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(input.row(y)[x * 4 + c]) - output.row(y)[x * 4 + c];
                sum += d * d;
            }
    return std::sqrt(sum / (3.0 * w * h));
}

// What a blind estimate reads from the clean picture (of 255) and, where that is half of
// `sigma` or more, the blind peers' results on the noisy file (written beside it, named by
// their label): from denoise_peers.py. False when it cannot be run.
struct BlindPeers {
    double cleanSigma = 0;
    std::vector<std::pair<std::string, std::string>> results; // label, PNG
};
bool blindPeers(const std::string& noisy, const std::string& clean, double sigma, const std::string& prefix, BlindPeers& out)
{
    const std::string command = std::string("'") + SOLVANE_DENOISE_PEERS + "' --blind-peers '" + noisy + "' '" + clean + "' "
        + std::to_string(sigma) + " '" + prefix + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    out = {};
    bool read = false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.rfind("clean ", 0) == 0) {
            out.cleanSigma = std::atof(text.c_str() + 6);
            read = std::isfinite(out.cleanSigma);
        } else if (text.rfind("peer ", 0) == 0) {
            const size_t space = text.find(' ', 5);
            if (space != std::string::npos)
                out.results.emplace_back(text.substr(space + 1), text.substr(5, space - 5));
        }
    }
    return pclose(pipe) == 0 && read;
}

// Where the lossless pictures of Debian's packages lie.
#define SKIMAGE_DATA "/usr/lib/python3/dist-packages/skimage/data/"
#define JXL_DATA "/usr/share/libjxl-testdata/"

struct Case {
    const char* name;
    const char* photo; // one of the test data's photos, or a whole path
    int reduce, left, top;
    double stops; // exposure moved by, in linear light
    double sigma;
    bool flat; // report the flat pixels' PSNR (a plain sky)
    bool heldOut = false; // kept out of tuning
};

// Per preset (and the noisy input first), sums over the cases of a set, for the means.
struct Means {
    std::vector<double> psnr, ssim;
    int cases = 0;
    void add(size_t i, double p, double s)
    {
        if (psnr.size() <= i) {
            psnr.resize(i + 1, 0.0);
            ssim.resize(i + 1, 0.0);
        }
        psnr[i] += p;
        ssim[i] += s;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    const auto presets = loadPresets();
    if (presets.empty()) {
        std::fprintf(stderr, "denoise_quality: no presets\n");
        return 2;
    }
    const Case cases[] = {
        { "plain sky, sigma 10", "HMD_Nokia_8.3_5G.jpg", 2, 900, 150, 0, 10, true },
        { "plain sky, sigma 20", "HMD_Nokia_8.3_5G.jpg", 2, 900, 150, 0, 20, true },
        { "leaf veins, sigma 5", "jolla.jpg", 2, 430, 350, 0, 5, false },
        { "leaf veins, sigma 10", "jolla.jpg", 2, 430, 350, 0, 10, false },
        { "bark and snow, sigma 10", "Reconyx_HC500_Hyperfire.jpg", 2, 128, 60, 0, 10, false },
        { "autumn trees, sigma 10", "olympus-c960.jpg", 1, 0, 0, 0, 10, true },
        { "dark forest, sigma 5", "Reconyx_HC500_Hyperfire.jpg", 1, 300, 60, -1.5, 5, false },
        { "dark forest, sigma 10", "Reconyx_HC500_Hyperfire.jpg", 1, 300, 60, -1.5, 10, false },
        { "dark grass field, sigma 5", "exiv2-bug1199.webp", 1, 0, 450, -2.0, 5, false },
        { "dark grass field, sigma 10", "exiv2-bug1199.webp", 1, 0, 450, -2.0, 10, false },
        { "dusk with lamps, sigma 10", "canon_hdr_YES.jpg", 2, 128, 100, -1.0, 10, false },
        { "skin, sigma 10", "sony-d700.jpg", 1, 0, 0, 0, 10, false },
        { "park 10, sigma 5", "DSCN0010.jpg", 2, 0, 0, 0, 5, false },
        { "park 10, sigma 10", "DSCN0010.jpg", 2, 0, 0, 0, 10, false },
        { "grass, sigma 5", SKIMAGE_DATA "grass.png", 1, 0, 0, 0, 5, false },
        { "grass, sigma 10", SKIMAGE_DATA "grass.png", 1, 0, 0, 0, 10, false },
        { "grass, sigma 20", SKIMAGE_DATA "grass.png", 1, 0, 0, 0, 20, false },
        { "flowers, sigma 5", JXL_DATA "jxl/flower/flower.png", 2, 300, 100, 0, 5, false },
        { "flowers, sigma 10", JXL_DATA "jxl/flower/flower.png", 2, 300, 100, 0, 10, false },
        { "tulip field, sigma 5", JXL_DATA "external/wesaturate/500px/tmshre_riaphotographs_srgb8.png", 1, 0, 0, 0, 5, false },
        { "tulip field, sigma 10", JXL_DATA "external/wesaturate/500px/tmshre_riaphotographs_srgb8.png", 1, 0, 0, 0, 10, false },
        // Held out of tuning.
        { "stones, sigma 10", "exiv2-bug1199.webp", 1, 216, 150, 0, 10, false, true },
        { "grass in shade, sigma 5", "nikon-e950.jpg", 1, 0, 0, -1.0, 5, false, true },
        { "bark and needles in shade, sigma 5", "Reconyx_HC500_Hyperfire.jpg", 2, 0, 20, -1.5, 5, false, true },
        { "park 21, sigma 5", "DSCN0021.jpg", 2, 0, 0, 0, 5, false, true },
        { "park 21, sigma 10", "DSCN0021.jpg", 2, 0, 0, 0, 10, false, true },
        { "rock and water, sigma 5", JXL_DATA "external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png", 1, 0, 0, 0, 5, false, true },
        { "rock and water, sigma 10", JXL_DATA "external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png", 1, 0, 0, 0, 10, false, true },
        { "dark flowers, sigma 5", JXL_DATA "jxl/flower/flower.png", 2, 0, 244, -1.5, 5, false, true },
        { "dark flowers, sigma 10", JXL_DATA "jxl/flower/flower.png", 2, 0, 244, -1.5, 10, false, true },
    };
    constexpr int kQualities[] = { 85, 95 };
    benchphoto::Folder folder("denoise-quality-");
    bool failed = false;
    size_t unjudged = 0;
    Means means[2]; // tuned, held out
    std::printf("| case | JPEG quality | method | PSNR | SSIM | Cb/Cr error | flat PSNR | removed | seam | grid | halo |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases)
        for (const int quality : kQualities) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
            continue;
        const gfx::Image picture = clean(c.photo, c.reduce, c.left, c.top, 768, 512, c.stops);
        if (picture.pixelWidth() <= 0) {
            std::fprintf(stderr, "denoise_quality: cannot read %s (tools/bootstrap --bench installs the packaged pictures)\n", c.photo);
            return 2;
        }
        const gfx::Image reference = render(writePng(picture, folder.path + "/clean.png"), nullptr);
        const std::string noisyFile = writeJpeg(withNoise(picture, c.sigma, 11), folder.path + "/noisy.jpg", quality);
        const gfx::Image input = render(noisyFile, nullptr);
        const std::vector<char> flat = flatPixels(reference);
        const double inPsnr = psnr(input, reference), inSsim = ssim(input, reference), inHalo = halo(reference, input);
        auto flatCell = [&](const gfx::Image& image) {
            char text[32];
            std::snprintf(text, sizeof text, c.flat ? "%.2f" : "", psnr(image, reference, &flat));
            return std::string(text);
        };
        const char* held = c.heldOut ? " (held out)" : "";
        // An encoder's own 8 x 8 blocks show on the same lines: a result is judged against
        // the grid the noisy JPEG already has.
        const double inGrid = blockGrid(reference, input);
        std::printf("| %s%s | %d | noisy JPEG | %.2f | %.3f | %.2f | %s | | | %.2f | %.2f |\n", c.name, held, quality, inPsnr, inSsim,
                    chromaError(input, reference), flatCell(input).c_str(), inGrid, inHalo);
        Means& set = means[c.heldOut ? 1 : 0];
        set.add(0, inPsnr, inSsim);
        ++set.cases;
        // Where the clean picture's texture looks like noise, the best blind peer's loss is
        // the bound.
        BlindPeers peers;
        if (!blindPeers(noisyFile, folder.path + "/clean.png", c.sigma, folder.path + "/peer", peers)) {
            std::fprintf(stderr, "denoise_quality: bench/denoise/denoise_peers.py --blind-peers failed (tools/bootstrap --bench installs "
                                 "what it needs)\n");
            return 2;
        }
        const bool textured = peers.cleanSigma >= c.sigma / 2 && !peers.results.empty();
        double peerPsnr = -1, peerSsim = -1;
        for (const auto& [label, file] : peers.results) {
            const gfx::Image out = render(file, nullptr);
            const double p = psnr(out, reference), s = ssim(out, reference);
            peerPsnr = std::max(peerPsnr, p);
            peerSsim = std::max(peerSsim, s);
            std::printf("| %s%s | %d | %s (clean picture reads %.1f) | %.2f | %.3f | %.2f | %s | | | %.2f | %.2f |\n", c.name, held, quality,
                        label.c_str(), peers.cleanSigma, p, s, chromaError(out, reference), flatCell(out).c_str(), blockGrid(reference, out),
                        halo(reference, out));
        }
        double lastPsnr = 0;
        for (size_t i = 0; i < presets.size(); ++i) {
            double seam = 0;
            const gfx::Image out = render(noisyFile, &presets[i], &seam);
            const double amount = removed(input, out);
            const double p = psnr(out, reference), s = ssim(out, reference), haloOut = halo(reference, out);
            const double grid = blockGrid(reference, out);
            set.add(i + 1, p, s);
            std::vector<std::string> faults, notJudged;
            if (textured) {
                if (p < std::min(inPsnr, peerPsnr) - kPeerSlack)
                    faults.push_back("loses more than the best blind peer in PSNR");
                if (s < std::min(inSsim, peerSsim) - kPeerSlackSsim)
                    faults.push_back("loses more than the best blind peer in SSIM");
            } else {
                if (p < inPsnr)
                    faults.push_back("below the input in PSNR");
                if (s < inSsim)
                    faults.push_back("below the input in SSIM");
            }
            // The presets' order and Maximum's lead over High are not judged where the texture
            // looks like noise: a stronger preset takes more of it by nature, and the best
            // blind peer's loss is the bound there. What they would have said is shown.
            std::vector<std::string>& order = textured ? notJudged : faults;
            if (i > 0 && p < lastPsnr - kOrderSlack)
                order.push_back("below the preset before");
            if (i + 1 == presets.size() && i > 0 && c.sigma >= 10 && p < lastPsnr + kApart)
                order.push_back("not " + std::to_string(kApart).substr(0, 3) + " dB above the preset before");
            if (seam > kMostSeam)
                faults.push_back("seam at the tile lines");
            if (grid > std::max(kMostGrid, inGrid))
                faults.push_back("block grid");
            if (haloOut > inHalo)
                faults.push_back("halo beside strong edges");
            lastPsnr = p;
            std::printf("| %s%s | %d | %s | %.2f | %.3f | %.2f | %s | %.2f | %.2f | %.2f | %.2f |", c.name, held, quality,
                        presets[i].name.c_str(), p, s, chromaError(out, reference), flatCell(out).c_str(), amount, seam, grid, haloOut);
            for (const auto& fault : faults)
                std::printf(" FAIL: %s", fault.c_str());
            for (const auto& fault : notJudged)
                std::printf(" not judged (texture reads as noise): %s", fault.c_str());
            unjudged += notJudged.size();
            std::printf("\n");
            std::fflush(stdout);
            failed = failed || !faults.empty();
        }
        }
    // The means over each set's cases (both qualities).
    std::printf("\n| cases | noisy JPEG");
    for (const Preset& preset : presets)
        std::printf(" | %s", preset.name.c_str());
    std::printf(" |\n|---|---");
    for (size_t i = 0; i < presets.size(); ++i)
        std::printf("|---");
    std::printf("|\n");
    for (int k = 0; k < 2; ++k) {
        const Means& m = means[k];
        if (!m.cases)
            continue;
        std::printf("| %s (%d), PSNR / SSIM", k ? "held out" : "tuned", m.cases);
        for (size_t i = 0; i < m.psnr.size(); ++i)
            std::printf(" | %.2f / %.3f", m.psnr[i] / m.cases, m.ssim[i] / m.cases);
        std::printf(" |\n");
    }
    if (unjudged)
        std::printf("\n%zu order or Maximum-above-High checks not judged, on cases whose clean picture a blind estimate reads at "
                    "half the noise put in or more: a stronger preset takes more of such texture by nature, and there the bound is "
                    "the best blind peer's loss.\n",
                    unjudged);
    return failed ? 1 : 0;
}
