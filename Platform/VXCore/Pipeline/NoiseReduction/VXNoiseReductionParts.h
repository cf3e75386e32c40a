#pragma once

// What the steps of the noise reduction share: the planes they work on, the noise measured
// for each level, the method's settings and the steps themselves. The steps are built twice,
// once plainly and once for processors with AVX2 and fused multiply-add
// (VXNoiseReductionWide.cpp, in the namespace `wide`); every header the steps use is
// included here, before the wider instructions are switched on, so that only the steps'
// own functions take them.

#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXPixelBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

// Vectors of eight floats pass between the steps' own inline functions only: how a build
// without AVX would pass them to others does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(SOLVANE_NOISE_REDUCTION_WIDE)
#define SOLVANE_NOISE_UNITS wide
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC target("avx2,fma")
#else
#define SOLVANE_NOISE_UNITS plain
#endif

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// white noise leaves as much of one as of the other, texture less, and colour stored at
// half resolution and enlarged (as a JPEG keeps it) hardly any.
constexpr float kQuietusWhiteShare = 0.7f;
constexpr float kQuietusHalfResolutionShare = 0.55f;
// Colour planes that carry noise of their own carry at least this share of luminance's.
constexpr float kQuietusColorReference = 0.1f;
// Full, half and quarter resolution.
constexpr int kQuietusLevels = 3;
constexpr int kQuietusBands = 4;
// Noise of luminance at full resolution (of 255) from which a setting works at its full
// strength; below it the strength falls with the noise, to no less than this share.
constexpr float kQuietusFullNoise = 10.0f;
constexpr float kQuietusLeastShare = 0.5f;
// The most strength (with the faint-noise share taken in) luminance's bilateral and patch
// filters work at: beyond it their weights reach across texture (which a measure of noise
// on texture overstates) more than they take noise away, and a stronger setting does more
// only to colour. A JPEG that keeps colour at half resolution and luminance's fine noise
// whole (a high quality: the quietest full-resolution blocks show twice the half level's
// noise, as white noise does) keeps texture's fine detail whole too, and there the filters
// stop lower; the more of the fine noise the encoder rounded away, the nearer the top.
// Lower still where that whole fine noise is light: a field of grass keeps blades as strong
// as such noise, and a stronger setting's weights reach across them and flatten the field
// more than they take noise away. Full-resolution luminance noise (of 255) of
// kQuietusLightWhiteNoise or less stops the filters at kQuietusMostLumaLightWhite; from
// there to kQuietusStrongWhiteNoise the stop rises to kQuietusMostLumaWhite.
constexpr float kQuietusMostLuma = 1.1f, kQuietusMostLumaWhite = 0.75f, kQuietusMostLumaLightWhite = 0.55f;
constexpr float kQuietusLightWhiteNoise = 14.0f, kQuietusStrongWhiteNoise = 22.0f;
// How whole an encoder left the fine luminance noise: the quietest full-resolution blocks'
// noise against twice the half level's (white noise shows twice as much at full resolution
// as the means of four pixels keep), 1 for white noise, less the more of it was rounded
// away; 0 when either is unknown.
inline float quietusFineWhiteness(float fine, float half) { return fine > 0 && half > 0 ? fine / (2 * half) : 0.0f; }
// The whiteness at which the fine noise counts as rounded away, and as whole.
constexpr float kQuietusRoundedFine = 0.35f, kQuietusWhiteFine = 0.85f;
// How whole (0 to 1) the encoder left the fine noise of a picture whose colour it stored at
// half resolution, and how strong (0 to 1) that fine noise is.
inline float quietusWhite(float whiteness, bool colorAtHalf)
{
    return colorAtHalf ? std::clamp((whiteness - kQuietusRoundedFine) / (kQuietusWhiteFine - kQuietusRoundedFine), 0.0f, 1.0f) : 0.0f;
}
inline float quietusStrongWhite(float fineNoise)
{
    return std::clamp((fineNoise - kQuietusLightWhiteNoise) / (kQuietusStrongWhiteNoise - kQuietusLightWhiteNoise), 0.0f, 1.0f);
}
inline float quietusMostLuma(float whiteness, bool colorAtHalf, float fineNoise)
{
    const float whiteStop = kQuietusMostLumaLightWhite + (kQuietusMostLumaWhite - kQuietusMostLumaLightWhite) * quietusStrongWhite(fineNoise);
    return kQuietusMostLuma + (whiteStop - kQuietusMostLuma) * quietusWhite(whiteness, colorAtHalf);
}
// How much more than the measured full-resolution luminance noise the filter works to.
constexpr float kQuietusFineNoiseMargin = 1.1f;
// How far a band of brightness's luminance noise may exceed the whole picture's: the
// darkest band, and the others.
constexpr float kQuietusDarkBandGrowth = 3.5f;
constexpr float kQuietusBandGrowth = 1.25f;
// The most colour noise, per colour plane and as a share of the full-resolution luminance
// noise of the same band of brightness, that the filter works to: on the half and quarter
// levels, and at full resolution where colour is stored at half resolution.
constexpr float kQuietusCoarseColourShare = 0.5f;
constexpr float kQuietusFineColourShare = 0.1f;
// How the coarse levels' colour noise is read where colour texture would raise the median
// block's measure (see quietusLevelsFromBlocks): the median of the smaller eigenvalue of the
// colour planes' detail covariance reads this share of the noise's level on the half level,
// where the encoder rounded its finest colour detail away (kQuietusHalfColourRead) and where
// it kept it whole (kQuietusHalfWholeColourRead), and on the quarter level; there the colour
// noise is at most kQuietusQuarterColourRounded times the half level's where the finest
// colour was rounded away (blotches), the half level's where it was kept whole.
constexpr float kQuietusHalfColourRead = 0.66f, kQuietusHalfWholeColourRead = 0.88f, kQuietusQuarterColourRead = 0.85f;
constexpr float kQuietusQuarterColourRounded = 2.0f;
// The half level's finest colour detail against its detail along the axes (the smaller
// eigenvalues' ratio, per coefficient) at and below which the encoder rounded it away, and
// from which it kept it whole; how whole (0 to 1) between.
constexpr float kQuietusRoundedColourGrain = 0.33f, kQuietusWholeColourGrain = 0.58f;
inline float quietusColourWhole(float grain)
{
    return std::clamp((grain - kQuietusRoundedColourGrain) / (kQuietusWholeColourGrain - kQuietusRoundedColourGrain), 0.0f, 1.0f);
}
// How the half level's luminance noise measured across scales is bounded (see
// quietusLevelsFromBlocks): at least this share of the quietest blocks' measure, and at
// least the full-resolution noise over kQuietusMostFineGrowth; full resolution's noise is at
// most kQuietusMostFineGrowth times the half level's, the quarter level's at most
// kQuietusMostQuarterShare of it.
constexpr float kQuietusLeastHalfShare = 0.75f, kQuietusMostFineGrowth = 2.1f, kQuietusMostQuarterShare = 0.75f;
// Where the measure across scales confirms no more than kQuietusHalfUnconfirmed of the
// quietest blocks' half-level detail as noise in any band of brightness, the half level's
// noise may come down to kQuietusLeastUnconfirmedHalfShare of their measure; from
// kQuietusHalfConfirmed up, to kQuietusLeastHalfShare. Where all regions together say
// nothing, a band speaks for the picture if it holds kQuietusSpeakingBandShare of them.
constexpr float kQuietusLeastUnconfirmedHalfShare = 0.5f, kQuietusHalfUnconfirmed = 0.5f, kQuietusHalfConfirmed = 0.6f;
constexpr float kQuietusSpeakingBandShare = 0.25f;
// The confirmed share of the quietest detail from which luminance works at the setting's
// strength, the share at and below which it works at kQuietusLeastConfirmedShare of it.
constexpr float kQuietusConfirmed = 0.9f, kQuietusUnconfirmed = 0.5f, kQuietusLeastConfirmedShare = 0.35f;
// Below this share of the quietest blocks' measure, the measure across scales says nothing.
constexpr float kQuietusSilentCross = 0.25f;
// The key of the measured noise in the settings.
const char* const kQuietusMeasured = "MeasuredNoise";
inline int quietusRadius(double scale)
{
    // Two full-resolution pixels, fewer as the render shrinks the noise with the picture.
    return static_cast<int>(std::lround(clampFinite(2.0 * scale, 0.0, 2.0)));
}
// The window's radius on a level: wider on the quarter level, where an encoder's colour
// noise lies in blotches (its blocks of colour span four samples there).
inline int quietusLevelRadius(int r, int level) { return level == 2 ? 2 * r : r; }
// The window of colour led by luminance at full resolution: one pixel each side at full
// scale (a wider one smears colour across edges luminance does not share).
inline int quietusGuideRadius(int r) { return std::max(1, r / 2); }
// Full-resolution luminance works harder than the coarse levels, which keep texture that
// their means no longer tell from noise: the coarse levels smooth luminance at less than the
// setting's strength.
constexpr float kQuietusFineLuma = 1.6f;
constexpr float kQuietusCoarseLuma = 0.75f;
// How far (in noise variances, per unit of strength) patches may differ beyond what noise
// makes them differ by and still be averaged.
constexpr float kQuietusPatchReach = 0.6f;
// The window (radius, in samples of the level) over which a coarse level's variation is
// compared with its noise.
constexpr int kQuietusFlatRadius = 2;
// The window of the plain areas' filter on the half (level 1) and quarter (level 2) levels:
// wide, as an encoder's colour noise lies in blotches of a block of colour and more (8 × 8
// colour samples span 16 × 16 pixels). Three samples each side (at full scale) reach as far
// as the blotches matter: a wider window on the quarter level gains little and widens every
// tile's margin by four pixels a sample.
inline int quietusFlatRadius(int r, int level) { return level == 1 || level == 2 ? (3 * r + 1) / 2 : 0; }
// The share of a coarse level's colour noise variance under which the plain areas' filter
// takes the colour planes' variation (after the bilateral filter) for plain colour.
constexpr float kQuietusPlainColour = 0.25f;
// The share of the setting's luminance strength the plain areas' filter uses on the quarter
// level, whose means tell a faint gradient or soft texture from noise less well than the
// half level's.
constexpr float kQuietusQuarterFlatLuma = 0.5f;
// A luminance setting beyond full strength adds the frequency pass (quietusFrequencyPass):
// in full at kQuietusFrequencyFull and beyond, in part from full strength up to it.
constexpr float kQuietusFrequencyFull = 1.2f;
inline float quietusFrequencyAmount(float lumaStrength) { return std::clamp((lumaStrength - 1.0f) / (kQuietusFrequencyFull - 1.0f), 0.0f, 1.0f); }
// The frequency pass's blocks and the step between them (both in full-resolution pixels): a
// pixel's blocks reach kQuietusBlock - 1 pixels beyond it, where the first pass's result
// must be ready.
constexpr int kQuietusBlock = 8, kQuietusBlockStep = 4;
// The frequency pass weighs every frequency of its blocks but their means, down to those of
// the coarse levels' noise, by how far the first pass shows it above the noise, and gives
// back the texture a stronger smoothing flattens there. Where it runs, the coarse levels
// smooth luminance at this share of their strength and leave the rest to it: their means no
// longer tell texture from noise, and what they flatten the pass cannot bring back.
constexpr float kQuietusCoarseLumaWithFrequency = 0.5f;
inline float quietusCoarseLuma(float frequencyAmount)
{
    return kQuietusCoarseLuma * (1.0f - (1.0f - kQuietusCoarseLumaWithFrequency) * frequencyAmount);
}
// Before the frequency pass, only pixels whose noise is at least kQuietusWideSearchNoise (of
// 255) search for patches beyond their nearest neighbours: strong noise, as a sensor leaves
// in the shadows, wants more patches than those, while light noise among texture only loses
// detail to a wider search (the pass does the rest).
constexpr float kQuietusWideSearchNoise = 10.0f;
inline float quietusEncode(float v)
{
    if (v >= 0.0f)
        return v <= 1.0f ? color::linearToSrgbFast(v) : v;
    return -color::linearToSrgbFast(std::min(-v, 1.0f));
}
inline float quietusDecode(float e)
{
    if (e >= 0.0f)
        return e <= 1.0f ? color::srgbToLinearFast(e) : e;
    return -color::srgbToLinearFast(std::min(-e, 1.0f));
}
// exp(-t) for t in [0, 8) from a table; further off nought.
constexpr int kQuietusExpSteps = 1024;
constexpr float kQuietusExpEnd = 8.0f;
inline const float* quietusExpTable()
{
    static const auto table = [] {
        std::array<float, kQuietusExpSteps + 1> t {};
        for (int i = 0; i <= kQuietusExpSteps; ++i)
            t[i] = i == kQuietusExpSteps ? 0.0f : std::exp(-kQuietusExpEnd * i / kQuietusExpSteps);
        return t;
    }();
    return table.data();
}
inline float quietusExp(float t)
{
    return quietusExpTable()[static_cast<int>(clampFinite(t * (kQuietusExpSteps / kQuietusExpEnd), 0.0f, float(kQuietusExpSteps)))];
}
// Four floats, for loops the compiler would not vectorise by itself.
using QuietusFour = float __attribute__((vector_size(16)));
using QuietusFourInt = int __attribute__((vector_size(16)));
inline QuietusFour quietusLoad(const float* p)
{
    QuietusFour v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void quietusStore(float* p, QuietusFour v) { std::memcpy(p, &v, sizeof v); }
// Eight floats, where eight at a time suit a loop better (the plain build runs them four
// by four).
using QuietusEight = float __attribute__((vector_size(32)));
using QuietusEightInt = int __attribute__((vector_size(32)));
inline QuietusEight quietusLoadEight(const float* p)
{
    QuietusEight v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void quietusStoreEight(float* p, QuietusEight v) { std::memcpy(p, &v, sizeof v); }
// One float (V a float) or eight side by side (V eight floats), read and written alike, for
// steps written once for a pixel and for eight.
template <class V> inline V quietusLoadLanes(const float* p)
{
    if constexpr (std::is_same_v<V, float>)
        return *p;
    else
        return quietusLoadEight(p);
}
template <class V> inline void quietusStoreLanes(float* p, V v)
{
    if constexpr (std::is_same_v<V, float>)
        *p = v;
    else
        quietusStoreEight(p, v);
}
// exp(-t) for t ≥ 0 four (eight) at a time, nought from 8 on as quietusExp: 2 to the power
// of -t log2(e), its whole part put in the exponent bits and its fraction from a polynomial
// (relative error below 1e-5).
template <typename Vector, typename IntVector>
inline Vector quietusExpLanes(Vector t)
{
    const Vector e = t * -1.44269504f;
    const IntVector whole = __builtin_convertvector(e, IntVector); // towards nought: e - whole in (-1, 0]
    const Vector f = e - __builtin_convertvector(whole, Vector);
    Vector power = f * 1.3333558e-3f + 9.6181291e-3f;
    power = power * f + 5.5504109e-2f;
    power = power * f + 0.24022651f;
    power = power * f + 0.69314718f;
    power = power * f + 1.0f;
    const IntVector bits = (whole + 127) << 23;
    Vector scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return t < 8.0f ? power * scale : Vector {};
}
inline QuietusFour quietusExpFour(QuietusFour t) { return quietusExpLanes<QuietusFour, QuietusFourInt>(t); }
inline QuietusEight quietusExpEight(QuietusEight t) { return quietusExpLanes<QuietusEight, QuietusEightInt>(t); }
// Eight floats of `base`, at the eight indices (the plain build reads them one by one).
inline QuietusEight quietusGatherEight(const float* base, QuietusEightInt index)
{
#if defined(SOLVANE_NOISE_REDUCTION_WIDE)
    return __builtin_ia32_gathersiv8sf(QuietusEight {}, base, index, QuietusEight {} - 1.0f, 4);
#else
    QuietusEight v;
    for (int lane = 0; lane < 8; ++lane)
        v[lane] = base[index[lane]];
    return v;
#endif
}
// Square roots of eight floats (each correctly rounded, as std::sqrt's).
inline QuietusEight quietusSqrtEight(QuietusEight v)
{
#if defined(SOLVANE_NOISE_REDUCTION_WIDE)
    return __builtin_ia32_sqrtps256(v);
#else
    for (int lane = 0; lane < 8; ++lane)
        v[lane] = std::sqrt(v[lane]);
    return v;
#endif
}
// quietusExp of eight floats side by side, lane by lane the same.
inline QuietusEight quietusExpTableEight(QuietusEight t)
{
    const QuietusEight at = t * (kQuietusExpSteps / kQuietusExpEnd);
    const QuietusEight end = QuietusEight {} + float(kQuietusExpSteps);
    const QuietusEight clamped = at > 0.0f ? (at < end ? at : end) : QuietusEight {};
    return quietusGatherEight(quietusExpTable(), __builtin_convertvector(clamped, QuietusEightInt));
}
// A thread's storage for the planes of its tiles. A tile's steps need many planes, but few
// at once, and of sizes that change from step to step (the coarse levels' many half-size
// planes, then full resolution's few larger ones): spare buffers kept whole would hold far
// more than the most the steps need at once, as no mix of them fits every step. So planes
// are cut from one stretch of address space the thread reserves, each from the lowest free
// room that holds it, and given back into it, joining the free room beside it: the stretch
// the thread ever touched (its resident storage) stays at about the most its steps hold at
// any one time, and is used again from tile to tile without asking the system.
class QuietusArena {
public:
    QuietusArena() = default;
    QuietusArena(const QuietusArena&) = delete;
    QuietusArena& operator=(const QuietusArena&) = delete;
    ~QuietusArena()
    {
        if (m_base)
            munmap(m_base, kReserved * sizeof(float));
    }
    // Room for n floats (a cache line's multiple), or null when the stretch has none.
    float* take(size_t n)
    {
        if (!reserve())
            return nullptr;
        n = rounded(n);
        for (size_t i = 0; i < m_free.size(); ++i) {
            Room& room = m_free[i];
            if (room.length < n)
                continue;
            float* p = m_base + room.start;
            room.start += n;
            room.length -= n;
            if (room.length == 0)
                m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(i));
            return p;
        }
        if (kReserved - m_top < n)
            return nullptr;
        float* p = m_base + m_top;
        m_top += n;
        return p;
    }
    bool owns(const float* p) const { return m_base && p >= m_base && p < m_base + kReserved; }
    void give(float* p, size_t n)
    {
        const size_t start = static_cast<size_t>(p - m_base);
        n = rounded(n);
        auto next = std::lower_bound(m_free.begin(), m_free.end(), start, [](const Room& r, size_t s) { return r.start < s; });
        next = m_free.insert(next, Room { start, n });
        // Joined with the free room after it, and before it.
        if (next + 1 != m_free.end() && next->start + next->length == (next + 1)->start) {
            next->length += (next + 1)->length;
            m_free.erase(next + 1);
        }
        if (next != m_free.begin() && (next - 1)->start + (next - 1)->length == next->start) {
            (next - 1)->length += next->length;
            next = m_free.erase(next) - 1;
        }
        // Free room at the top gives the top back.
        if (next + 1 == m_free.end() && next->start + next->length == m_top) {
            m_top = next->start;
            m_free.erase(next);
        }
    }

private:
    // Address space only: the system gives pages when they are first written.
    static constexpr size_t kReserved = size_t(64) << 20;
    static size_t rounded(size_t n) { return (n + 15) / 16 * 16; }
    bool reserve()
    {
        if (!m_base && !m_failed) {
            void* p = mmap(nullptr, kReserved * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            m_failed = p == MAP_FAILED;
            m_base = m_failed ? nullptr : static_cast<float*>(p);
        }
        return m_base != nullptr;
    }
    struct Room {
        size_t start, length;
    };
    float* m_base = nullptr;
    bool m_failed = false;
    size_t m_top = 0;
    std::vector<Room> m_free; // below m_top, in order of address, none touching
};
inline QuietusArena& quietusArena()
{
    thread_local QuietusArena arena;
    return arena;
}
// Floats whose storage a resize leaves as it finds it (no clearing): every step writes the
// samples it reads. Those lent to a tile's steps (quietusTake) are cut from the thread's
// arena (where it has room) and go back to it: such a buffer is used and freed on the thread
// that took it. Any other (and any copy) takes its storage from the heap.
template <typename T>
struct QuietusUncleared : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = QuietusUncleared<U>;
    };
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    QuietusUncleared() = default;
    explicit QuietusUncleared(QuietusArena* arena) noexcept
        : arena(arena)
    {
    }
    template <typename U>
    QuietusUncleared(const QuietusUncleared<U>& other) noexcept
        : arena(other.arena)
    {
    }
    QuietusUncleared select_on_container_copy_construction() const { return {}; }
    T* allocate(size_t n)
    {
        if constexpr (std::is_same_v<T, float>)
            if (arena)
                if (float* p = arena->take(n))
                    return p;
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        if constexpr (std::is_same_v<T, float>)
            if (arena && arena->owns(p)) {
                arena->give(p, n);
                return;
            }
        std::allocator<T>::deallocate(p, n);
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const QuietusUncleared<U>& other) const noexcept
    {
        return arena == other.arena;
    }
    template <typename U>
    bool operator!=(const QuietusUncleared<U>& other) const noexcept
    {
        return arena != other.arena;
    }
    QuietusArena* arena = nullptr;
};
using QuietusFloats = std::vector<float, QuietusUncleared<float>>;
// A buffer of n floats (contents unspecified) from the thread's arena, for as long as a step
// needs it (given back with quietusGive, or when it goes).
inline QuietusFloats quietusTake(size_t n)
{
    QuietusFloats v { QuietusUncleared<float>(&quietusArena()) };
    v.reserve(n);
    v.resize(n);
    return v;
}
inline void quietusGive(QuietusFloats&& v) { QuietusFloats().swap(v); }
// Buffers lent for as long as one tile's work lasts: each lent (or lent again) through it is
// given back when it goes, wherever it was moved to among the buffers it lent.
class QuietusLending {
public:
    QuietusLending() = default;
    QuietusLending(const QuietusLending&) = delete;
    QuietusLending& operator=(const QuietusLending&) = delete;
    ~QuietusLending()
    {
        for (QuietusFloats* v : m_lent)
            quietusGive(std::move(*v));
    }
    // Gives back what `v` holds and lends it n floats.
    QuietusFloats& lend(QuietusFloats& v, size_t n)
    {
        quietusGive(std::move(v));
        v = quietusTake(n);
        if (std::find(m_lent.begin(), m_lent.end(), &v) == m_lent.end())
            m_lent.push_back(&v);
        return v;
    }
    void giveBack(QuietusFloats& v) { quietusGive(std::move(v)); }

private:
    std::vector<QuietusFloats*> m_lent;
};
// The planes of one level: luminance and the two colour differences, W × H each.
struct QuietusPlanes {
    int W = 0, H = 0;
    QuietusFloats data;
    void resize(int w, int h)
    {
        W = std::max(0, w);
        H = std::max(0, h);
        data.resize(static_cast<size_t>(W) * H * 3);
    }
    size_t size() const { return static_cast<size_t>(W) * H; }
    float* plane(int k) { return data.data() + k * size(); }
    const float* plane(int k) const { return data.data() + k * size(); }
};
// Scratch planes for one step of a tile's noise reduction, of the sizes given, borrowed from
// the thread's spare buffers for as long as the step runs.
class QuietusScratch {
public:
    QuietusScratch(std::initializer_list<size_t> sizes)
    {
        for (size_t n : sizes)
            m_planes[m_count++] = quietusTake(n);
    }
    ~QuietusScratch()
    {
        for (size_t i = 0; i < m_count; ++i)
            quietusGive(std::move(m_planes[i]));
    }
    QuietusScratch(const QuietusScratch&) = delete;
    QuietusScratch& operator=(const QuietusScratch&) = delete;
    QuietusFloats& operator[](size_t i) { return m_planes[i]; }

private:
    std::array<QuietusFloats, 8> m_planes;
    size_t m_count = 0;
};
// Per 8 × 8 block of a level, what the measure reads of it (see quietusCollectBlocks).
using QuietusBlock = std::array<float, 10>;
// A region's finest diagonal detail on the half and quarter levels, its brightness, and
// whether it is one of the regions that lie side by side (see quietusCollectRegions).
struct QuietusRegionDetail {
    float half, quarter, level = 0;
    bool sideBySide = true;
};
// The noise of every level, per band of brightness and for all blocks.
struct QuietusNoise {
    float levels[kQuietusLevels][kQuietusBands][3] {};
    float all[kQuietusLevels][3] {};
    // How the colour planes' diagonal detail compares with their detail along the axes at
    // full resolution.
    float colorShare = 1;
    bool valid[kQuietusLevels] {};
    // Full resolution's luminance noise as its own blocks show it, before the half level
    // raises it: over all blocks, and per band (only the measure itself uses those).
    float fineAll = 0, fineLevels[kQuietusBands] {};
    // The half level's luminance noise measured across scales (quietusCrossScaleHalf), or
    // below nought when unknown; only the measure itself uses it.
    float crossHalf = -1;
    // How much of the half level's finest colour detail the encoder kept (see
    // quietusLevelsFromBlocks), or below nought when unknown; only the measure uses it.
    float colourGrain = -1;
    // The half level's luminance noise across scales per band of brightness (below nought
    // where a band has too few regions), and each band's share of the regions.
    float crossBands[kQuietusBands] = { -1, -1, -1, -1 }, crossShares[kQuietusBands] {};
    // The share of the quietest blocks' half-level detail that the measure across scales
    // confirms as noise (1 when it confirms all of it, or says nothing); the rest is texture
    // that no measure of this picture tells from noise.
    float confirmed = 1;
    // Full resolution's luminance noise as the bands of 8 × 8 cosine blocks show it (see
    // QuietusBandMoments), which texture does not raise; 0 when unknown.
    float bands = 0;
    // The finest diagonal band's robust reading (QuietusFinestBand), over all brightness and
    // per band of it, to which the measure holds its full-resolution luminance level; 0
    // when unknown.
    float finest = 0, finestLevels[kQuietusBands] {};
    // The full-resolution luminance level, over all brightness and per band, before the
    // finest band's reading held it: the noise a pixel carries with an encoder's coarser
    // grain, which steps that weigh what a pixel lost against the noise count.
    float wholeAll = 0, wholeLevels[kQuietusBands] {};

    static constexpr size_t kCount = 6 + 2 * kQuietusBands + kQuietusLevels * (1 + 3 * (kQuietusBands + 1));
    std::vector<double> toList() const
    {
        std::vector<double> out { colorShare, fineAll, confirmed, bands, finest, wholeAll };
        out.insert(out.end(), finestLevels, finestLevels + kQuietusBands);
        out.insert(out.end(), wholeLevels, wholeLevels + kQuietusBands);
        for (int l = 0; l < kQuietusLevels; ++l) {
            out.push_back(valid[l] ? 1 : 0);
            for (int k = 0; k < 3; ++k) {
                out.push_back(all[l][k]);
                for (int band = 0; band < kQuietusBands; ++band)
                    out.push_back(levels[l][band][k]);
            }
        }
        return out;
    }
    bool fromList(const std::vector<double>& in)
    {
        if (in.size() != kCount)
            return false;
        size_t i = 0;
        auto next = [&] { return static_cast<float>(clampFinite(in[i++], 0.0, 4.0)); };
        colorShare = next();
        fineAll = next();
        confirmed = std::clamp(next(), 0.0f, 1.0f);
        bands = next();
        finest = next();
        wholeAll = next();
        for (float& level : finestLevels)
            level = next();
        for (float& level : wholeLevels)
            level = next();
        for (int l = 0; l < kQuietusLevels; ++l) {
            valid[l] = next() > 0.5f;
            for (int k = 0; k < 3; ++k) {
                all[l][k] = next();
                for (int band = 0; band < kQuietusBands; ++band)
                    levels[l][band][k] = next();
            }
        }
        return valid[0];
    }
};
// The noise levels the filter uses per band of brightness: luminance, and colour (the mean
// of the two colour planes, which are filtered together).
// With them, the share of its strength the filter uses (see quietus).
struct QuietusLevels {
    float luma[kQuietusBands], color[kQuietusBands], share[kQuietusBands];
    QuietusLevels(const float levels[kQuietusBands][3], bool capLuma = false, const float* shares = nullptr)
    {
        const float floorLevel = 1e-4f;
        for (int band = 0; band < kQuietusBands; ++band) {
            color[band] = std::max(floorLevel, 0.5f * (levels[band][1] + levels[band][2]));
            luma[band] = std::max(floorLevel, capLuma ? std::min(levels[band][0], color[band]) : levels[band][0]);
            share[band] = shares ? shares[band] : 1.0f;
        }
    }
    // The levels at a pixel: between those of the two nearest bands by its brightness.
    void at(float y, float& sigmaY, float& sigmaC) const
    {
        float unused;
        at(y, sigmaY, sigmaC, unused);
    }
    void at(float y, float& sigmaY, float& sigmaC, float& strengthShare) const
    {
        const float t = clampFinite(y * (kQuietusBands / 1.7320508f) - 0.5f, 0.0f, float(kQuietusBands - 1));
        const int b0 = std::min(static_cast<int>(t), kQuietusBands - 2);
        const float f = t - b0;
        sigmaY = luma[b0] + (luma[b0 + 1] - luma[b0]) * f;
        sigmaC = color[b0] + (color[b0 + 1] - color[b0]) * f;
        strengthShare = share[b0] + (share[b0 + 1] - share[b0]) * f;
    }
    // The same at eight pixels side by side, lane by lane the same arithmetic.
    void at(QuietusEight y, QuietusEight& sigmaY, QuietusEight& sigmaC) const
    {
        QuietusEight unused;
        at(y, sigmaY, sigmaC, unused);
    }
    void at(QuietusEight y, QuietusEight& sigmaY, QuietusEight& sigmaC, QuietusEight& strengthShare) const
    {
        static_assert(kQuietusBands == 4);
        const QuietusEight s = y * (kQuietusBands / 1.7320508f) - 0.5f, top = QuietusEight {} + float(kQuietusBands - 1);
        const QuietusEight t = s > 0.0f ? (s < top ? s : top) : QuietusEight {};
        QuietusEightInt b0 = __builtin_convertvector(t, QuietusEightInt);
        b0 = b0 < kQuietusBands - 2 ? b0 : QuietusEightInt {} + (kQuietusBands - 2);
        const QuietusEight f = t - __builtin_convertvector(b0, QuietusEight);
        auto between = [&](const float (&band)[kQuietusBands]) {
            const QuietusEight low = b0 == 0 ? QuietusEight {} + band[0] : b0 == 1 ? QuietusEight {} + band[1] : QuietusEight {} + band[2];
            const QuietusEight high = b0 == 0 ? QuietusEight {} + band[1] : b0 == 1 ? QuietusEight {} + band[2] : QuietusEight {} + band[3];
            return low + (high - low) * f;
        };
        sigmaY = between(luma);
        sigmaC = between(color);
        strengthShare = between(share);
    }
};
// Pixels [x0, x1) × [y0, y1) of a level.
struct QuietusRegion {
    int x0, x1, y0, y1;
};
// The part of an area that lies in planes of W × H.
inline QuietusRegion quietusClipped(QuietusRegion area, int W, int H)
{
    return { std::max(0, area.x0), std::min(W, area.x1), std::max(0, area.y0), std::min(H, area.y1) };
}
// An area grown by `by` on every side (shrunk, for a negative `by`).
inline QuietusRegion quietusGrown(QuietusRegion area, int by) { return { area.x0 - by, area.x1 + by, area.y0 - by, area.y1 + by }; }
// The picture's planes at full, half and quarter resolution: the coarse levels over the
// tile, their grids starting at its pixel (ox, oy); the full-resolution planes over the area
// the full-resolution steps read, from its pixel (fx, fy).
struct QuietusPyramid {
    QuietusPlanes level[kQuietusLevels];
    int ox = 0, oy = 0, fx = 0, fy = 0;
};
const float kQuietusY = 0.57735027f, kQuietusC1 = 0.70710678f, kQuietusC2 = 0.40824829f;
// Encoded red, green and blue to the planes (luminance and two colour differences), and
// back: the transform is orthonormal, so the way back is its transpose. For one value or
// eight side by side.
template <typename T> [[gnu::always_inline]] inline void quietusToPlanes(T R, T G, T B, T& Y, T& C1, T& C2)
{
    Y = (R + G + B) * kQuietusY;
    C1 = (R - B) * kQuietusC1;
    C2 = (R - 2 * G + B) * kQuietusC2;
}
template <typename T> [[gnu::always_inline]] inline void quietusToRgb(T Y, T C1, T C2, T& R, T& G, T& B)
{
    R = Y * kQuietusY + C1 * kQuietusC1 + C2 * kQuietusC2;
    G = Y * kQuietusY - 2 * C2 * kQuietusC2;
    B = Y * kQuietusY - C1 * kQuietusC1 + C2 * kQuietusC2;
}

// The window (radius) over which quietusHoldToNoise holds what luminance lost to the noise.
constexpr int kQuietusHoldRadius = 2;

// Noise from the shape of detail: a natural picture's 8 × 8 cosine bands share one
// kurtosis whatever their spread, and Gaussian noise of variance s² added to a band of
// variance v lowers its excess kurtosis by ((v − s²) / v)²; the s² that best reconciles the
// bands is the noise, and texture, however strong, does not raise it. The sums of the bands'
// powers over the blocks of a plane, gathered from samples of the picture.
struct QuietusBandMoments {
    std::array<double, 64> sum {}, square {}, fourth {};
    double blocks = 0;
    // Adds the 8 × 8 blocks of the luminance of a level from (offset, offset), those wholly in
    // the picture, away from black and white.
    void add(const QuietusPlanes& p, int offset, const std::function<bool(int x, int y)>& inPicture);
    // The noise (a standard deviation, in the plane's units) the bands show; 0 with too few
    // blocks.
    float noise() const;
};

// The finest diagonal band's noise, read the robust standard way: the median of the 2 × 2
// Haar diagonal coefficients' magnitudes of luminance over 0.6745 (white noise of level σ
// spreads them by σ; the few strong ones of edges barely move a median), taken over the
// least busy half of the picture's regions of 16 × 16 pixels. A region's busyness is judged
// by its 2 × 2 means alone, which white noise leaves independent of the diagonal
// coefficients, so the choice does not bias the reading. Texture only raises it, and an
// encoder's rounding of the finest detail shows in it as the filter would meet it: the
// steps that work on the finest detail alone work to no more (see quietus). The magnitudes
// of each region, and its brightness and busyness, are gathered from samples of the
// picture.
struct QuietusFinestBand {
    struct Region {
        float level, busy;
        size_t start; // of its 64 magnitudes
    };
    std::vector<Region> regions;
    std::vector<float> magnitudes;
    // Adds the regions of the luminance of a full-resolution level that lie wholly in the
    // picture, away from black and white.
    void add(const QuietusPlanes& p, const std::function<bool(int x, int y)>& inPicture);
    // The reading over all brightness and per band of it (a band with too few regions takes
    // the reading over all), in the plane's units; 0 with too few regions.
    float noise(float levels[kQuietusBands]) const;
};
// Holds the full-resolution luminance levels of a measure to the finest band's reading,
// and keeps the reading with it.
void quietusHoldToFinestBand(QuietusNoise& noise, const QuietusFinestBand& finest);

// The noise measure (VXNoiseMeasure.cpp).
void quietusCollectBlocks(const QuietusPlanes& p, const std::function<bool(int x, int y)>& inPicture,
                          std::vector<QuietusBlock>& blocks);
// The regions of the measure across scales: kQuietusRegionSide quarter-level samples a side,
// one every half side each way, so that they overlap by half; every other one each way lies
// side by side with its neighbours. A picture of fewer than kQuietusFewRegions regions side
// by side is read on all of them.
constexpr int kQuietusRegionSide = 8;
constexpr size_t kQuietusFewRegions = 128;
void quietusCollectRegions(const QuietusPlanes& half, const QuietusPlanes& quarter,
                           const std::function<bool(int x, int y)>& inQuarter, std::vector<QuietusRegionDetail>& regions);
float quietusCrossScaleHalf(std::vector<QuietusRegionDetail>& regions);
void quietusCrossScale(std::vector<QuietusRegionDetail>& collected, QuietusNoise& noise);
bool quietusLevelsFromBlocks(std::vector<QuietusBlock>& blocks, int l, QuietusNoise& noise);
std::function<bool(int, int)> quietusInPicture(const TileGeometry& g, int step, int ox, int oy);
void quietusMeasure(EffectSettings& s, const PixelBuffer* samples, const TileGeometry* geometry, size_t count);

// The pyramid (VXNoisePyramid.cpp), of a tile: its full-resolution planes over `fine` (the
// whole tile when empty).
void quietusBuild(const PixelBuffer& tile, int ox, int oy, QuietusPyramid& p, QuietusRegion fine = {});
// The full-resolution planes of a tile over `fine` (the whole tile when empty), as
// quietusBuild gives them.
void quietusBuildFine(const PixelBuffer& tile, QuietusRegion fine, QuietusPlanes& out);
// The same tile with `epsilon` of the probe added to its full-resolution planes over `fine`
// (in whose pixels the probe is given): its half and quarter levels, from p.level[1] holding
// the half level as quietusBuild gave it (p's grids, ox and oy, given in the full-resolution
// planes' pixels), and its full-resolution planes.
class QuietusProbeShape;
void quietusProbeHalf(const PixelBuffer& tile, QuietusRegion fine, const QuietusProbeShape& probe, float epsilon, QuietusPyramid& p);
void quietusBuildProbedFine(const PixelBuffer& tile, QuietusRegion fine, const QuietusProbeShape& probe, float epsilon,
                            QuietusPlanes& out);
void quietusAddChange(QuietusPlanes& level, const float* guide, const QuietusPlanes& change, const float* coarseGuide, int ox,
                      int oy, const QuietusLevels& levels, QuietusRegion area);

// The smoothing of each level (VXNoiseSmoothing.cpp).
void quietusSmooth(const QuietusPlanes& in, QuietusPlanes& out, QuietusRegion region, int r, int box,
                   const QuietusLevels& levels, float lumaStrength, float colorStrength, int search = 0, float wideFrom = 0);
// quietusFlatAreas's copy of p is made in `room` (of p's size, and which may hold `rough`)
// where given.
void quietusFlatAreas(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, const QuietusLevels& levels,
                      float colorStrength, float lumaShare, float* room = nullptr);
// quietusFlatLuma's scratch is `room` (two planes of p's size) where given.
void quietusFlatLuma(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, int fr, const QuietusLevels& levels,
                     float share, float* const room[2] = nullptr);
void quietusHoldToNoise(float* outY, const float* inY, int W, int H, QuietusRegion area, int radius, const QuietusLevels& levels);

// Colour led by luminance (VXNoiseColour.cpp).
void quietusGuideColour(QuietusPlanes& p, QuietusRegion area, int rg, const QuietusLevels& levels, float share);
// The shadows' colour shift of noise even in linear light (VXNoiseColour.cpp): the noise's
// level in linear light from the measured luminance noise of the darkest band of brightness
// and the next (0 where the shadows are no noisier than the rest), and the shift taken out
// of the colour planes over `area`, judged from their means over windows of `radius` that
// stay within `source`; `share` of it.
// The windows reach four full-resolution pixels each way: the shift is of the colour around a
// pixel, and what noise the means keep would move it more in the shadows.
inline int quietusShadowRadius(int r) { return 2 * r; }
float quietusShadowNoise(float darkest, float next);
void quietusShadowColour(QuietusPlanes& p, QuietusRegion area, QuietusRegion source, int radius, float noise, float share);

// The frequency pass (VXNoiseFrequency.cpp).
float quietusFrequencyNoise(float whiteness, bool colorAtHalf, float fineNoise);
void quietusFrequencyPass(float* outY, const float* inY, int W, int H, QuietusRegion area, QuietusRegion needed, int ox, int oy,
                          const QuietusLevels& levels, float noiseShare, float amount);

// The risk estimate (VXNoiseRisk.cpp). The window (radius) over which it weighs a pass's
// gain against its cost, how far beyond the region the render keeps the first pass must be
// right for it (the windows, and beyond them the frequency pass's blocks, or the r pixels at
// the edge of the first pass's region that colour led by luminance leaves as they are), and
// the size of the probe's perturbation, in units of the noise.
inline int quietusRiskRadius(int r) { return 3 * r; }
inline int quietusFirstPassReach(int r, bool frequency) { return quietusRiskRadius(r) + (frequency ? std::max(kQuietusBlock - 1, r) : r); }
constexpr float kQuietusProbeStep = 0.1f;
// The probe: noise of the shape the measure found (the levels of the first `count` levels of
// the pyramid), white on the full-resolution grid and held over the cells of the half and
// quarter grids, drawn afresh wherever it is asked for: the same for a pixel of the picture
// wherever a tile puts it. The tile's first pixel is the picture's (gx, gy).
class QuietusProbeShape {
public:
    QuietusProbeShape() = default;
    // Of the levels of the first `count` levels of the pyramid; the tile's first pixel is
    // the picture's (gx, gy).
    QuietusProbeShape(const QuietusLevels* levels, int count, long long gx, long long gy);
    // The same probe for planes whose first pixel lies (dx, dy) into the tile.
    QuietusProbeShape movedBy(int dx, int dy) const
    {
        QuietusProbeShape moved = *this;
        moved.m_gx += dx;
        moved.m_gy += dy;
        return moved;
    }
    // At pixel (x, y) of the tile, of noisy luminance `luma`: the probe of each plane, and
    // its variance in luminance and in each colour plane.
    void at(int x, int y, float luma, float probe[3], float& varianceY, float& varianceC) const;

private:
    // Per step of brightness (of the bands' scale, 0 to kQuietusBands - 1): each level's
    // share of the probe in luminance and colour, then the variances.
    static constexpr int kSteps = 1024;
    struct Step {
        float luma[kQuietusLevels], colour[kQuietusLevels], varianceY, varianceC;
    };
    std::shared_ptr<const std::vector<Step>> m_steps;
    int m_count = 1;
    long long m_gx = 0, m_gy = 0;
};
// What the risk estimate weighs: the noisy planes, the first pass's and (where it ran) the
// frequency pass's luminance on them and on the probed planes, and the probe.
struct QuietusRiskInput {
    const QuietusPlanes* noisy = nullptr;
    const QuietusPlanes* first = nullptr;
    const QuietusPlanes* firstProbed = nullptr;
    const float* second = nullptr;
    const float* secondProbed = nullptr;
    QuietusProbeShape probe;
    float epsilon = kQuietusProbeStep;
    bool luma = true, colour = true;
};
// Into `out` (the first pass's planes, in.first, or a copy of them) over `area`: the noisy
// planes plus the share of each pass's change that makes the estimated risk over the window
// of radius `radius` least (see VXNoiseRisk.cpp). The passes must be right over `area` grown
// by `radius`.
void quietusRiskBlend(QuietusPlanes& out, const QuietusRiskInput& in, QuietusRegion area, int radius);

// The kernel (VXNoiseReduction.cpp).
void quietus(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g);
int quietusMargin(const EffectSettings& s, double scale);


} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
