#include "ColorSpace.h"

#include "CodecSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#include <lcms2.h>

namespace gfx {

namespace {

void silenceLcms()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) { }); });
}

struct Primaries {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

// The tone curve from encoded values to linear light.
cmsToneCurve* srgbCurve()
{
    const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, p);
}

cmsToneCurve* proPhotoCurve()
{
    // ROMM RGB: a short linear segment below 1/512 of linear light, then gamma 1.8.
    const cmsFloat64Number p[5] = {1.8, 1.0, 0.0, 1.0 / 16.0, 16.0 / 512.0};
    return cmsBuildParametricToneCurve(nullptr, 4, p);
}

cmsHPROFILE buildProfile(const Primaries& p, cmsToneCurve* curve, const char* description)
{
    const cmsCIExyY white = {p.wx, p.wy, 1.0};
    const cmsCIExyYTRIPLE primaries = {{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return nullptr;
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUsetASCII(text, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    return profile;
}

std::string descriptionOf(cmsHPROFILE profile)
{
    char text[512] = {};
    if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text) == 0) return {};
    return text;
}

std::atomic<uint64_t> nextId {1};

// Whether lcms converts with the profile's matrix and tone curves: tables, when present, are
// used before them.
bool isPlainMatrixShaper(cmsHPROFILE profile)
{
    const cmsTagSignature tables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                      cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigBToD0Tag};
    bool plain = cmsIsMatrixShaper(profile);
    for (auto tag : tables) plain = plain && !cmsIsTag(profile, tag);
    return plain;
}

constexpr cmsTagSignature kToneCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

} // namespace

// The tone curves of a matrix profile of which at least one is a sampled table. A table is
// evaluated between its entries and inverted the same way, both in floating point; a
// formula curve beside it is evaluated by lcms, which does so exactly.
struct ColorSpace::TableCurves {
    // Tables from a file are used with at most this many entries (lcms reads no more than
    // 65530), and only never falling, so that every light has one place to go back to.
    static constexpr size_t kMaximumEntries = 65536;

    struct Channel {
        std::vector<double> table;            // entries as 0..1; empty for a formula
        cmsToneCurve* formula = nullptr;      // owned
        cmsToneCurve* inverse = nullptr;      // owned

        // Encoded value to linear light.
        float forward(float v) const
        {
            if (table.empty()) return cmsEvalToneCurveFloat(formula, v);
            if (!(v > 0.0f)) return float(table.front());
            if (v >= 1.0f) return float(table.back());
            const double at = double(v) * double(table.size() - 1);
            const size_t i = std::min(size_t(at), table.size() - 2);
            return float(table[i] + (table[i + 1] - table[i]) * (at - double(i)));
        }

        // Linear light to the smallest encoded value the curve takes there: within a run of
        // equal entries (the same light) its start, so that black stays 0.
        float backward(float y) const
        {
            if (table.empty()) return cmsEvalToneCurveFloat(inverse, y);
            const double v = std::isnan(y) ? 0.0 : double(y);
            if (v <= table.front()) return 0.0f;
            if (v > table.back()) return 1.0f;
            const size_t k = size_t(std::lower_bound(table.begin(), table.end(), v) - table.begin());
            const double fraction = (v - table[k - 1]) / (table[k] - table[k - 1]);
            return float((double(k - 1) + fraction) / double(table.size() - 1));
        }
    };

    std::array<Channel, 3> channels;
    cmsHPROFILE matrixProfile = nullptr; // the same primaries and white under linear curves

    ~TableCurves()
    {
        for (auto& channel : channels) {
            if (channel.formula) cmsFreeToneCurve(channel.formula);
            if (channel.inverse) cmsFreeToneCurve(channel.inverse);
        }
        if (matrixProfile) cmsCloseProfile(matrixProfile);
    }

    // The curves of a plain matrix profile with at least one usable table, read from its
    // bytes; null for any other profile, which lcms converts on its own.
    static std::unique_ptr<TableCurves> read(cmsHPROFILE profile, std::span<const uint8_t> data)
    {
        if (!isPlainMatrixShaper(profile)) return nullptr;
        auto curves = std::make_unique<TableCurves>();
        bool anyTable = false;
        for (size_t c = 0; c < 3; ++c) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kToneCurveTags[c]));
            if (!curve) return nullptr;
            Channel& channel = curves->channels[c];
            if (cmsGetToneCurveParametricType(curve) != 0) {
                channel.formula = cmsDupToneCurve(curve);
                channel.inverse = channel.formula ? cmsReverseToneCurve(channel.formula) : nullptr;
                if (!channel.inverse) return nullptr;
                continue;
            }
            const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
            const cmsUInt16Number* values = cmsGetToneCurveEstimatedTable(curve);
            if (cmsIsToneCurveMultisegment(curve) || !values || entries < 2 || entries > kMaximumEntries) return nullptr;
            channel.table.resize(entries);
            for (size_t i = 0; i < entries; ++i) {
                channel.table[i] = values[i] / 65535.0;
                if (i > 0 && channel.table[i] < channel.table[i - 1]) return nullptr;
            }
            if (!(channel.table.back() > channel.table.front())) return nullptr;
            anyTable = true;
        }
        if (!anyTable || data.size() > UINT32_MAX) return nullptr;
        curves->matrixProfile = cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size()));
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        bool written = curves->matrixProfile && linear;
        for (auto tag : kToneCurveTags) written = written && cmsWriteTag(curves->matrixProfile, tag, linear);
        if (linear) cmsFreeToneCurve(linear);
        return written ? std::move(curves) : nullptr;
    }

    void toLinear(float* rgba, size_t count) const
    {
        for (size_t i = 0; i < count; ++i, rgba += 4)
            for (size_t c = 0; c < 3; ++c) rgba[c] = channels[c].forward(rgba[c]);
    }

    void fromLinear(float* rgba, size_t count) const
    {
        for (size_t i = 0; i < count; ++i, rgba += 4)
            for (size_t c = 0; c < 3; ++c) rgba[c] = channels[c].backward(rgba[c]);
    }
};

ColorSpace::ColorSpace(void* profile, std::string name, bool linear)
    : m_profile(profile), m_name(std::move(name)), m_linear(linear), m_id(nextId++)
{
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(m_profile, nullptr, &size) && size > 0) {
        m_iccData.resize(size);
        if (!cmsSaveProfileToMem(m_profile, m_iccData.data(), &size)) m_iccData.clear();
    }
}

ColorSpace::~ColorSpace()
{
    for (auto& [id, transform] : m_transforms) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
    cmsCloseProfile(static_cast<cmsHPROFILE>(m_profile));
}

std::shared_ptr<const ColorSpace> ColorSpace::named(Name name)
{
    silenceLcms();
    static std::once_flag once;
    // Never destroyed: renders on worker threads may still ask for a space while the
    // process exits.
    static auto& spaces = *new std::array<std::shared_ptr<const ColorSpace>, 5>();
    std::call_once(once, [] {
        const Primaries srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
        const Primaries adobe = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290};
        const Primaries prophoto = {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585};
        const Primaries p3 = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};
        auto make = [](const Primaries& p, cmsToneCurve* curve, const char* text, bool linear) {
            return std::shared_ptr<const ColorSpace>(new ColorSpace(buildProfile(p, curve, text), text, linear));
        };
        spaces[size_t(Name::SRGB)] = make(srgb, srgbCurve(), "sRGB IEC61966-2.1", false);
        spaces[size_t(Name::AdobeRGB1998)] = make(adobe, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)", false);
        spaces[size_t(Name::ProPhotoRGB)] = make(prophoto, proPhotoCurve(), "ProPhoto RGB", false);
        spaces[size_t(Name::DisplayP3)] = make(p3, srgbCurve(), "Display P3", false);
        spaces[size_t(Name::LinearSRGB)] = make(srgb, cmsBuildGamma(nullptr, 1.0), "Linear sRGB", true);
    });
    return spaces[size_t(name)];
}

std::shared_ptr<const ColorSpace> ColorSpace::createWithICCProfile(std::span<const uint8_t> data)
{
    silenceLcms();
    if (data.empty() || data.size() > UINT32_MAX) return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size()));
    if (!profile) return nullptr;
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    auto tables = TableCurves::read(profile, data);
    auto space = std::shared_ptr<ColorSpace>(new ColorSpace(profile, descriptionOf(profile), false));
    space->m_tables = std::move(tables);
    return space;
}

std::string ColorSpace::profileDescription(std::span<const uint8_t> data)
{
    silenceLcms();
    if (data.empty() || data.size() > UINT32_MAX) return {};
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size()));
    if (!profile) return {};
    std::string text = descriptionOf(profile);
    cmsCloseProfile(profile);
    return text;
}

void* ColorSpace::transformTo(const ColorSpace& to) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_transforms.find(to.m_id);
    if (it != m_transforms.end()) return it->second;
    // NOCACHE makes the transform safe to run on several threads at once.
    cmsHTRANSFORM transform = cmsCreateTransform(static_cast<cmsHPROFILE>(matrixProfile()), TYPE_RGBA_FLT,
                                                 static_cast<cmsHPROFILE>(to.matrixProfile()), TYPE_RGBA_FLT,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    if (transform) m_transforms[to.m_id] = transform;
    return transform;
}

void* ColorSpace::matrixProfile() const
{
    return m_tables ? m_tables->matrixProfile : m_profile;
}

bool ColorSpace::convert(float* rgba, size_t pixelCount, const ColorSpace& to) const
{
    if (pixelCount == 0) return true;
    if (&to == this) return true;
    auto* transform = static_cast<cmsHTRANSFORM>(transformTo(to));
    if (!transform) return false;
    constexpr size_t kBand = 1 << 16;
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min(hardware, (pixelCount + kBand - 1) / kBand);
    auto run = [&](size_t first, size_t count) {
        // lcms counts pixels in 32 bits.
        for (size_t done = 0; done < count; done += kBand) {
            const size_t n = std::min(kBand, count - done);
            float* p = rgba + (first + done) * 4;
            if (m_tables) m_tables->toLinear(p, n);
            cmsDoTransform(transform, p, p, cmsUInt32Number(n));
            if (to.m_tables) to.m_tables->fromLinear(p, n);
        }
    };
    if (threads <= 1) {
        run(0, pixelCount);
        return true;
    }
    std::vector<std::thread> workers;
    const size_t per = (pixelCount + threads - 1) / threads;
    for (size_t t = 0; t < threads; ++t) {
        const size_t first = t * per;
        if (first >= pixelCount) break;
        workers.emplace_back(run, first, std::min(per, pixelCount - first));
    }
    for (auto& worker : workers) worker.join();
    return true;
}

bool ColorSpace::isEquivalentTo(const ColorSpace& other) const
{
    if (&other == this || (!m_iccData.empty() && m_iccData == other.m_iccData)) return true;
    // Greys, primaries, secondaries and mixtures on a 5-step grid of each channel.
    constexpr int kSteps = 5;
    std::vector<float> samples;
    samples.reserve(kSteps * kSteps * kSteps * 4);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b) {
                samples.push_back(float(r) / (kSteps - 1));
                samples.push_back(float(g) / (kSteps - 1));
                samples.push_back(float(b) / (kSteps - 1));
                samples.push_back(1.0f);
            }
    std::vector<float> converted = samples;
    if (!convert(converted.data(), converted.size() / 4, other)) return false;
    for (size_t i = 0; i < samples.size(); ++i)
        if (!(std::abs(converted[i] - samples[i]) <= 1.0f / 65535.0f)) return false;
    return true;
}

std::shared_ptr<const ColorSpace> ColorSpace::withSRGBToneCurve() const
{
    if (m_iccData.empty() || m_iccData.size() > UINT32_MAX) return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(m_iccData.data(), cmsUInt32Number(m_iccData.size()));
    if (!profile) return nullptr;
    // Only a plain matrix profile is rebuilt.
    const bool plain = isPlainMatrixShaper(profile);
    // A version 2 profile can store the sRGB curve only as a table of 16-bit steps, which
    // flattens the darkest values to nothing; from version 4 on it is stored as the formula.
    if (plain && cmsGetProfileVersion(profile) < 4.0) cmsSetProfileVersion(profile, 4.3);
    cmsToneCurve* curve = plain ? srgbCurve() : nullptr;
    if (!curve || !cmsWriteTag(profile, cmsSigRedTRCTag, curve) || !cmsWriteTag(profile, cmsSigGreenTRCTag, curve)
        || !cmsWriteTag(profile, cmsSigBlueTRCTag, curve)) {
        if (curve) cmsFreeToneCurve(curve);
        cmsCloseProfile(profile);
        return nullptr;
    }
    cmsFreeToneCurve(curve);
    // Saved and read back, so the profile's bytes describe what it converts with.
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    if (bytes.empty()) return nullptr;
    cmsHPROFILE rebuilt = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!rebuilt) return nullptr;
    return std::shared_ptr<const ColorSpace>(new ColorSpace(rebuilt, m_name, false));
}

Image ColorSpace::convert(const Image& image, const ColorSpace& to) const
{
    if (image.isEmpty()) return Image();
    Image out = codec::toDepth(image.format() == PixelFormat::RGBA8Premultiplied ? image.converted(PixelFormat::RGBA8) : image,
                               ImageDepth::Float);
    if (out.bytesPerRow() != size_t(out.pixelWidth()) * 16) return Image();
    if (!convert(out.mutableRowFloat(0), size_t(out.pixelWidth()) * size_t(out.pixelHeight()), to)) return Image();
    return out;
}

} // namespace gfx
