#include "VXInpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vxcore {

namespace {

constexpr int kRadius = 3; // patches of 7 x 7 pixels
constexpr int kPatch = 2 * kRadius + 1;
// Per pixel: straight RGBA, then the texture features (mean absolute luminance steps across
// and down), which tell a busy texture from a smooth area of the same mean colour.
constexpr int kChannels = 6;
constexpr float kFeatureScale = 2.0f; // how much the features count beside the colours
// The pyramid stops once the hole spans no more than this many pixels at its coarsest level.
constexpr int kCoarsestHoleExtent = 20;
// A level with more target patches than this is only voted from the level below it (no
// search of its own), so that a huge hole costs time in proportion to its area.
constexpr size_t kSearchBudget = size_t(1) << 18;
// Votes of patches nearer the hole's edge, tied to the known pixels, weigh this much more
// per ring than those one ring further in, so the surroundings lead and the inside follows.
constexpr float kEdgeTrust = 1.6f;
// Least count of whole known patches a level needs to be filled by patches.
constexpr size_t kLeastSources = 32;

// One level of the picture around the hole: straight RGBA, 0..1, and which pixels to fill.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> rgba;
    std::vector<uint8_t> hole; // 1 where the pixel is to be filled

    size_t index(int x, int y) const { return static_cast<size_t>(y) * width + x; }
    float* at(int x, int y) { return rgba.data() + index(x, y) * kChannels; }
    const float* at(int x, int y) const { return rgba.data() + index(x, y) * kChannels; }
    bool isHole(int x, int y) const { return hole[index(x, y)] != 0; }
};

// Half the size. A coarse pixel is a hole when any pixel below it is, so that the known
// pixels of a coarse level never carry anything from inside the hole.
Plane reduce(const Plane& fine)
{
    Plane coarse;
    coarse.width = std::max(1, (fine.width + 1) / 2);
    coarse.height = std::max(1, (fine.height + 1) / 2);
    coarse.rgba.assign(static_cast<size_t>(coarse.width) * coarse.height * kChannels, 0.0f);
    coarse.hole.assign(static_cast<size_t>(coarse.width) * coarse.height, 0);
    for (int y = 0; y < coarse.height; ++y)
        for (int x = 0; x < coarse.width; ++x) {
            float sum[kChannels] = {};
            int n = 0;
            bool hole = false;
            for (int fy = 2 * y; fy < std::min(2 * y + 2, fine.height); ++fy)
                for (int fx = 2 * x; fx < std::min(2 * x + 2, fine.width); ++fx) {
                    hole = hole || fine.isHole(fx, fy);
                    const float* p = fine.at(fx, fy);
                    for (int c = 0; c < kChannels; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            float* q = coarse.at(x, y);
            for (int c = 0; c < kChannels; ++c)
                q[c] = sum[c] / n;
            coarse.hole[coarse.index(x, y)] = hole ? 1 : 0;
        }
    return coarse;
}

// The texture features of the known pixels: the mean absolute luminance step to the known
// neighbours across and down. Coarser levels average them, so there they describe how busy
// the picture is below each coarse pixel; the hole's are filled along with its colours.
void addTextureFeatures(Plane& plane)
{
    const int w = plane.width, h = plane.height;
    auto luma = [&](int x, int y) {
        const float* p = plane.at(x, y);
        return (p[0] + p[1] + p[2]) / 3.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (plane.isHole(x, y))
                continue;
            const float here = luma(x, y);
            float across = 0, down = 0;
            int na = 0, nd = 0;
            for (int d : { -1, 1 }) {
                if (x + d >= 0 && x + d < w && !plane.isHole(x + d, y)) {
                    across += std::abs(luma(x + d, y) - here);
                    ++na;
                }
                if (y + d >= 0 && y + d < h && !plane.isHole(x, y + d)) {
                    down += std::abs(luma(x, y + d) - here);
                    ++nd;
                }
            }
            float* q = plane.at(x, y);
            q[4] = kFeatureScale * (na ? across / na : 0.0f);
            q[5] = kFeatureScale * (nd ? down / nd : 0.0f);
        }
}

struct Extent {
    int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max(), x1 = -1, y1 = -1;
    bool isEmpty() const { return x1 < 0; }
    int span() const { return isEmpty() ? 0 : std::max(x1 - x0, y1 - y0) + 1; }
};

Extent holeExtent(const Plane& plane)
{
    Extent e;
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x)
            if (plane.isHole(x, y)) {
                e.x0 = std::min(e.x0, x); e.x1 = std::max(e.x1, x);
                e.y0 = std::min(e.y0, y); e.y1 = std::max(e.y1, y);
            }
    return e;
}

// 1 where the clipped patch around a pixel holds a hole pixel: the hole grown by the patch's
// radius, across the rows and then down the columns (a byte a pixel).
std::vector<uint8_t> patchesMeetingHole(const Plane& plane)
{
    const int w = plane.width, h = plane.height;
    std::vector<uint8_t> across(plane.hole.size(), 0), grown(plane.hole.size(), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = plane.hole.data() + static_cast<size_t>(y) * w;
        uint8_t* out = across.data() + static_cast<size_t>(y) * w;
        int last = -kRadius - 1; // the last hole pixel seen on this row
        for (int x = 0; x < std::min(w, kRadius); ++x)
            last = row[x] ? x : last;
        for (int x = 0; x < w; ++x) {
            if (x + kRadius < w && row[x + kRadius])
                last = x + kRadius;
            out[x] = last >= x - kRadius ? 1 : 0;
        }
    }
    for (int x = 0; x < w; ++x) {
        int last = -kRadius - 1;
        for (int y = 0; y < std::min(h, kRadius); ++y)
            last = across[static_cast<size_t>(y) * w + x] ? y : last;
        for (int y = 0; y < h; ++y) {
            if (y + kRadius < h && across[static_cast<size_t>(y + kRadius) * w + x])
                last = y + kRadius;
            grown[static_cast<size_t>(y) * w + x] = last >= y - kRadius ? 1 : 0;
        }
    }
    return grown;
}

// The smooth fill: the known colours grown into the hole ring by ring from its edge, then
// relaxed towards the average of their neighbours. Starts the coarsest level, and stands
// for the patches where there are none to take.
void smoothFill(Plane& plane)
{
    const int w = plane.width, h = plane.height;
    std::vector<uint8_t> unknown = plane.hole;
    bool left = true;
    for (int guard = 0; left && guard < w + h; ++guard) {
        left = false;
        std::vector<uint8_t> next = unknown;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!unknown[plane.index(x, y)])
                    continue;
                float sum[kChannels] = {};
                int n = 0;
                for (int py = std::max(0, y - 1); py <= std::min(h - 1, y + 1); ++py)
                    for (int px = std::max(0, x - 1); px <= std::min(w - 1, x + 1); ++px) {
                        if (unknown[plane.index(px, py)])
                            continue;
                        const float* p = plane.at(px, py);
                        for (int c = 0; c < kChannels; ++c)
                            sum[c] += p[c];
                        ++n;
                    }
                if (n == 0) {
                    left = true;
                    continue;
                }
                float* q = plane.at(x, y);
                for (int c = 0; c < kChannels; ++c)
                    q[c] = sum[c] / n;
                next[plane.index(x, y)] = 0;
            }
        unknown.swap(next);
    }
    for (int it = 0; it < 16; ++it)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!plane.isHole(x, y))
                    continue;
                float sum[kChannels] = {};
                int n = 0;
                const int nx[4] = { x - 1, x + 1, x, x }, ny[4] = { y, y, y - 1, y + 1 };
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                        continue;
                    const float* p = plane.at(nx[k], ny[k]);
                    for (int c = 0; c < kChannels; ++c)
                        sum[c] += p[c];
                    ++n;
                }
                float* q = plane.at(x, y);
                for (int c = 0; c < kChannels; ++c)
                    q[c] = n ? sum[c] / n : q[c];
            }
}

// The hole pixels of fine, bilinear from coarse (pixel centres line up at 2x + 0.5).
void upsampleHole(Plane& fine, const Plane& coarse)
{
    for (int y = 0; y < fine.height; ++y)
        for (int x = 0; x < fine.width; ++x) {
            if (!fine.isHole(x, y))
                continue;
            const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, coarse.width - 1.0);
            const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, coarse.height - 1.0);
            const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
            const int jx = std::min(ix + 1, coarse.width - 1), jy = std::min(iy + 1, coarse.height - 1);
            const float fx = static_cast<float>(cx - ix), fy = static_cast<float>(cy - iy);
            float* q = fine.at(x, y);
            for (int k = 0; k < kChannels; ++k) {
                const float top = coarse.at(ix, iy)[k] + (coarse.at(jx, iy)[k] - coarse.at(ix, iy)[k]) * fx;
                const float bottom = coarse.at(ix, jy)[k] + (coarse.at(jx, jy)[k] - coarse.at(ix, jy)[k]) * fx;
                q[k] = top + (bottom - top) * fy;
            }
        }
}

// Patch-based filling of one level. Every patch that overlaps the hole (a target) is
// matched to a whole patch of known pixels (a source) by a PatchMatch search: matches
// handed up from the level below or drawn at random, improved by taking over a neighbour's
// match shifted by one, and by random tries around the best so far in windows halving in
// size. The hole's pixels are then voted from what the matched sources hold for them,
// patches that match closely and lie near the hole's edge weighing more. Alternating search and vote lets the sources'
// texture settle into the hole from its edge, where the targets' known pixels tie them to
// their surroundings.
class Synthesis {
public:
    Synthesis(Plane& plane, uint64_t seed)
        : m_plane(plane), m_w(plane.width), m_h(plane.height), m_seed(seed | 1)
    {
        const std::vector<uint8_t> meetsHole = patchesMeetingHole(plane);
        m_slot.assign(static_cast<size_t>(m_w) * m_h, -1);
        m_valid.assign(static_cast<size_t>(m_w) * m_h, 0);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const size_t i = plane.index(x, y);
                if (meetsHole[i]) {
                    m_slot[i] = static_cast<int>(m_targets.size());
                    m_targets.push_back(static_cast<int>(i));
                } else if (x >= kRadius && y >= kRadius && x < m_w - kRadius && y < m_h - kRadius) {
                    m_valid[i] = 1;
                    m_sources.push_back(static_cast<int>(i));
                }
            }
        // How far each target lies inside the hole (0 outside it), in rings from the edge;
        // kept per target (every hole pixel is one), not per pixel.
        std::vector<int> depth(m_targets.size(), 0);
        auto depthAt = [&](size_t pixel) -> int& { return depth[static_cast<size_t>(m_slot[pixel])]; };
        std::vector<int> ring;
        for (int t : m_targets)
            if (plane.hole[static_cast<size_t>(t)])
                depthAt(static_cast<size_t>(t)) = -1;
        for (int t : m_targets) {
            if (depthAt(static_cast<size_t>(t)) != -1)
                continue;
            const int x = t % m_w, y = t / m_w;
            bool edge = false;
            for (int py = std::max(0, y - 1); !edge && py <= std::min(m_h - 1, y + 1); ++py)
                for (int px = std::max(0, x - 1); !edge && px <= std::min(m_w - 1, x + 1); ++px)
                    edge = !plane.hole[plane.index(px, py)];
            if (edge)
                ring.push_back(t);
        }
        for (int d = 1; !ring.empty(); ++d) {
            for (int t : ring)
                depthAt(static_cast<size_t>(t)) = d;
            std::vector<int> next;
            for (int t : ring) {
                const int x = t % m_w, y = t / m_w;
                for (int py = std::max(0, y - 1); py <= std::min(m_h - 1, y + 1); ++py)
                    for (int px = std::max(0, x - 1); px <= std::min(m_w - 1, x + 1); ++px) {
                        if (!plane.isHole(px, py))
                            continue;
                        int& e = depthAt(plane.index(px, py));
                        if (e == -1) {
                            e = -2; // queued
                            next.push_back(static_cast<int>(plane.index(px, py)));
                        }
                    }
            }
            ring.swap(next);
        }
        m_trust.resize(m_targets.size());
        for (size_t i = 0; i < m_targets.size(); ++i)
            m_trust[i] = std::pow(kEdgeTrust, -static_cast<float>(std::clamp(depth[i], 0, 60)));
    }

    bool canFill() const { return m_sources.size() >= kLeastSources && !m_targets.empty(); }
    size_t targetCount() const { return m_targets.size(); }

    void randomField()
    {
        m_match.resize(m_targets.size());
        for (auto& s : m_match)
            s = randomSource();
        computeCosts();
    }

    // The hole filled from its edge inwards, ring after ring: each pixel takes the centre of
    // the source whose patch best matches the pixels around it that are known or already
    // filled (searched exhaustively: this starts the coarsest level, which is small). The
    // other targets' matches start at random.
    void fillFromEdge()
    {
        m_match.resize(m_targets.size());
        for (auto& s : m_match)
            s = randomSource();
        std::vector<uint8_t> known(m_plane.hole.size());
        for (size_t i = 0; i < known.size(); ++i)
            known[i] = m_plane.hole[i] ? 0 : 1;
        std::vector<size_t> layer;
        for (;;) {
            layer.clear();
            for (size_t i = 0; i < m_targets.size(); ++i) {
                const int t = m_targets[i];
                if (known[static_cast<size_t>(t)])
                    continue;
                const int x = t % m_w, y = t / m_w;
                bool edge = false;
                for (int py = std::max(0, y - 1); !edge && py <= std::min(m_h - 1, y + 1); ++py)
                    for (int px = std::max(0, x - 1); !edge && px <= std::min(m_w - 1, x + 1); ++px)
                        edge = known[static_cast<size_t>(py) * m_w + px] != 0;
                if (edge)
                    layer.push_back(i);
            }
            if (layer.empty())
                break;
            for (size_t i : layer) {
                int best = m_match[i];
                float bestSum = std::numeric_limits<float>::max();
                for (int s : m_sources) {
                    const float d = knownDistance(m_targets[i], s, known, bestSum);
                    if (d < bestSum) {
                        bestSum = d;
                        best = s;
                    }
                }
                m_match[i] = best;
                std::copy_n(m_plane.rgba.data() + static_cast<size_t>(best) * kChannels, kChannels,
                            m_plane.rgba.data() + static_cast<size_t>(m_targets[i]) * kChannels);
            }
            for (size_t i : layer)
                known[static_cast<size_t>(m_targets[i])] = 1;
        }
        computeCosts();
    }

    // Matches from the level below: each coarse match, doubled, with this pixel's offset
    // within its coarse pixel.
    void fieldFrom(const Synthesis& coarse)
    {
        m_match.resize(m_targets.size());
        const int cw = coarse.m_w, ch = coarse.m_h;
        for (size_t i = 0; i < m_targets.size(); ++i) {
            const int x = m_targets[i] % m_w, y = m_targets[i] / m_w;
            const int j = coarse.m_slot[static_cast<size_t>(std::min(y / 2, ch - 1)) * cw + std::min(x / 2, cw - 1)];
            int s = -1;
            if (j >= 0 && !coarse.m_match.empty()) {
                const int cs = coarse.m_match[j];
                const int sx = std::clamp(2 * (cs % cw) + (x & 1), kRadius, m_w - 1 - kRadius);
                const int sy = std::clamp(2 * (cs / cw) + (y & 1), kRadius, m_h - 1 - kRadius);
                s = nearestValid(sx, sy);
            }
            m_match[i] = s >= 0 ? s : randomSource();
        }
        computeCosts();
    }

    void search(int passes)
    {
        computeCosts(); // the pixels changed since the matches were last measured
        for (int pass = 0; pass < passes; ++pass)
            searchPass(pass % 2 == 1);
    }

    // Every hole pixel from the sources its overlapping targets matched, each weighed by
    // how closely its patch matched.
    void vote()
    {
        const size_t n = m_targets.size();
        std::vector<float> norm(n);
        for (size_t i = 0; i < n; ++i)
            norm[i] = m_cost[i] / static_cast<float>(std::max(1, patchArea(m_targets[i])));
        std::vector<float> sorted = norm;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n * 3 / 4), sorted.end());
        const float spread = std::max(2.0f * sorted[n * 3 / 4], 1e-8f);

        std::vector<float> sum(n * kChannels, 0.0f), weight(n, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            const float wgt = std::max(std::exp(-norm[i] / spread), 1e-6f) * m_trust[i];
            const int tx = m_targets[i] % m_w, ty = m_targets[i] / m_w;
            const int sx = m_match[i] % m_w, sy = m_match[i] / m_w;
            for (int dy = -kRadius; dy <= kRadius; ++dy) {
                const int y = ty + dy;
                if (y < 0 || y >= m_h)
                    continue;
                for (int dx = -kRadius; dx <= kRadius; ++dx) {
                    const int x = tx + dx;
                    if (x < 0 || x >= m_w || !m_plane.isHole(x, y))
                        continue;
                    const int k = m_slot[m_plane.index(x, y)];
                    const float* v = m_plane.at(sx + dx, sy + dy);
                    for (int c = 0; c < kChannels; ++c)
                        sum[static_cast<size_t>(k) * kChannels + c] += wgt * v[c];
                    weight[k] += wgt;
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (weight[i] <= 0 || !m_plane.hole[static_cast<size_t>(m_targets[i])])
                continue;
            float* q = m_plane.rgba.data() + static_cast<size_t>(m_targets[i]) * kChannels;
            for (int c = 0; c < kChannels; ++c)
                q[c] = sum[i * kChannels + c] / weight[i];
        }
    }

    // Every hole pixel from the centre of its own target's source: the sharpest answer once
    // the matches agree with their neighbours, as they do after the search and votes.
    void takeCentres()
    {
        float* base = m_plane.rgba.data();
        for (size_t i = 0; i < m_targets.size(); ++i)
            if (m_plane.hole[static_cast<size_t>(m_targets[i])])
                std::copy_n(base + static_cast<size_t>(m_match[i]) * kChannels, kChannels,
                            base + static_cast<size_t>(m_targets[i]) * kChannels);
    }

private:
    uint32_t next()
    {
        // xorshift64*: deterministic for a given seed, cheap, good enough for sampling.
        m_seed ^= m_seed >> 12;
        m_seed ^= m_seed << 25;
        m_seed ^= m_seed >> 27;
        return static_cast<uint32_t>((m_seed * 2685821657736338717ull) >> 32);
    }

    int randomSource() { return m_sources[next() % m_sources.size()]; }

    int nearestValid(int x, int y) const
    {
        for (int r = 0; r <= 2; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px >= 0 && py >= 0 && px < m_w && py < m_h && m_valid[static_cast<size_t>(py) * m_w + px])
                        return py * m_w + px;
                }
        return -1;
    }

    int patchArea(int t) const
    {
        const int tx = t % m_w, ty = t / m_w;
        return (std::min(kRadius, m_w - 1 - tx) + std::min(kRadius, tx) + 1)
            * (std::min(kRadius, m_h - 1 - ty) + std::min(kRadius, ty) + 1);
    }

    // Sum of squared differences over the target's patch (clipped to the level); stops
    // once past limit. Sources lie wholly inside the level.
    float distance(int t, int s, float limit) const
    {
        const int tx = t % m_w, ty = t / m_w, sx = s % m_w, sy = s / m_w;
        const int xa = -std::min(kRadius, tx), xb = std::min(kRadius, m_w - 1 - tx);
        const int ya = -std::min(kRadius, ty), yb = std::min(kRadius, m_h - 1 - ty);
        const int count = (xb - xa + 1) * kChannels;
        const float* base = m_plane.rgba.data();
        float sum = 0;
        for (int dy = ya; dy <= yb; ++dy) {
            const float* a = base + (static_cast<size_t>(ty + dy) * m_w + tx + xa) * kChannels;
            const float* b = base + (static_cast<size_t>(sy + dy) * m_w + sx + xa) * kChannels;
            for (int k = 0; k < count; ++k) {
                const float d = a[k] - b[k];
                sum += d * d;
            }
            if (sum >= limit)
                return sum;
        }
        return sum;
    }

    // As distance, over the pixels of the target's patch that known marks.
    float knownDistance(int t, int s, const std::vector<uint8_t>& known, float limit) const
    {
        const int tx = t % m_w, ty = t / m_w, sx = s % m_w, sy = s / m_w;
        float sum = 0;
        for (int dy = -std::min(kRadius, ty); dy <= std::min(kRadius, m_h - 1 - ty); ++dy) {
            for (int dx = -std::min(kRadius, tx); dx <= std::min(kRadius, m_w - 1 - tx); ++dx) {
                if (!known[static_cast<size_t>(ty + dy) * m_w + tx + dx])
                    continue;
                const float* a = m_plane.at(tx + dx, ty + dy);
                const float* b = m_plane.at(sx + dx, sy + dy);
                for (int c = 0; c < kChannels; ++c)
                    sum += (a[c] - b[c]) * (a[c] - b[c]);
            }
            if (sum >= limit)
                return sum;
        }
        return sum;
    }

    void computeCosts()
    {
        m_cost.resize(m_targets.size());
        for (size_t i = 0; i < m_targets.size(); ++i)
            m_cost[i] = distance(m_targets[i], m_match[i], std::numeric_limits<float>::max());
    }

    void tryCandidate(size_t i, int s)
    {
        if (s == m_match[i] || !m_valid[static_cast<size_t>(s)])
            return;
        const float d = distance(m_targets[i], s, m_cost[i]);
        if (d < m_cost[i]) {
            m_cost[i] = d;
            m_match[i] = s;
        }
    }

    void searchPass(bool backwards)
    {
        const int step = backwards ? -1 : 1;
        const long n = static_cast<long>(m_targets.size());
        const int widest = std::max(m_w, m_h);
        for (long k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(backwards ? n - 1 - k : k);
            const int t = m_targets[i];
            const int x = t % m_w, y = t / m_w;
            // The neighbour before this one (in the pass's direction), its match shifted.
            const int px = x - step, py = y - step;
            if (px >= 0 && px < m_w) {
                const int j = m_slot[static_cast<size_t>(y) * m_w + px];
                if (j >= 0) {
                    const int s = m_match[static_cast<size_t>(j)], sx = s % m_w + step;
                    if (sx >= 0 && sx < m_w)
                        tryCandidate(i, s + step);
                }
            }
            if (py >= 0 && py < m_h) {
                const int j = m_slot[static_cast<size_t>(py) * m_w + x];
                if (j >= 0) {
                    const int s = m_match[static_cast<size_t>(j)], sy = s / m_w + step;
                    if (sy >= 0 && sy < m_h)
                        tryCandidate(i, s + step * m_w);
                }
            }
            const int bx = m_match[i] % m_w, by = m_match[i] / m_w;
            for (int r = widest; r >= 1; r /= 2) {
                const int cx = std::clamp(bx + static_cast<int>(next() % (2u * r + 1)) - r, 0, m_w - 1);
                const int cy = std::clamp(by + static_cast<int>(next() % (2u * r + 1)) - r, 0, m_h - 1);
                tryCandidate(i, cy * m_w + cx);
            }
        }
    }

    Plane& m_plane;
    int m_w, m_h;
    uint64_t m_seed;
    std::vector<int> m_targets, m_sources, m_slot, m_match;
    std::vector<uint8_t> m_valid;
    std::vector<float> m_cost;
    std::vector<float> m_trust; // weight of each target's vote by its depth in the hole
};

// Fills levels[0]'s hole, coarsest level first, each level starting from the one below.
// A level with more targets than searchBudget is only voted from the level below.
void fillPyramid(std::vector<Plane>& levels, double searchBudget)
{
    std::vector<std::unique_ptr<Synthesis>> synthesis(levels.size());
    for (size_t k = levels.size(); k-- > 0;) {
        Plane& plane = levels[k];
        const bool coarsest = k + 1 == levels.size();
        if (coarsest)
            smoothFill(plane);
        else {
            upsampleHole(plane, levels[k + 1]);
            // The level below is needed no more than its matches (kept in its synthesis).
            levels[k + 1].rgba = {};
            levels[k + 1].hole = {};
        }
        auto& s = synthesis[k];
        s = std::make_unique<Synthesis>(plane, 0x9E3779B97F4A7C15ull + k);
        if (!s->canFill()) {
            s.reset();
            continue;
        }
        const Synthesis* below = coarsest ? nullptr : synthesis[k + 1].get();
        if (below)
            s->fieldFrom(*below);
        else if (coarsest)
            s->fillFromEdge();
        else
            s->randomField();
        const bool finest = k == 0;
        if (static_cast<double>(s->targetCount()) > searchBudget) {
            if (below)
                s->vote();
        } else {
            const int rounds = finest ? 3 : 4;
            if (below)
                s->vote(); // the level's own pixels through the matches from below
            for (int round = 0; round < rounds; ++round) {
                s->search(coarsest ? 4 : 2);
                if (finest && round + 1 == rounds)
                    s->takeCentres();
                else
                    s->vote();
            }
        }
        if (k + 2 < synthesis.size())
            synthesis[k + 2].reset(); // no longer needed
    }
}

// The picture in RGBA16, as Image::converted gives it; opaque 8-bit pixels the short way
// (v * 257 is exactly what the conversion gives them).
gfx::Image toRGBA16(const gfx::Image& picture)
{
    const gfx::PixelFormat format = picture.format();
    if (format == gfx::PixelFormat::RGBA16)
        return picture;
    if (format != gfx::PixelFormat::RGBA8 && format != gfx::PixelFormat::RGBA8Premultiplied)
        return picture.converted(gfx::PixelFormat::RGBA16);
    const int W = picture.pixelWidth(), H = picture.pixelHeight();
    gfx::Image out = gfx::Image::uninitialized(W, H, gfx::PixelFormat::RGBA16);
    for (int y = 0; y < H; ++y) {
        const uint8_t* src = picture.row(y);
        uint16_t* dst = out.mutableRow16(y);
        bool opaque = true;
        for (size_t i = 0; i < static_cast<size_t>(W) * 4; ++i) {
            dst[i] = static_cast<uint16_t>(src[i] * 257);
            if (i % 4 == 3)
                opaque = opaque && src[i] == 255;
        }
        if (format == gfx::PixelFormat::RGBA8Premultiplied && !opaque) {
            const gfx::Image row = picture.cropped({ 0, y, W, 1 }).converted(gfx::PixelFormat::RGBA16);
            std::copy_n(row.row16(0), static_cast<size_t>(W) * 4, dst);
        }
    }
    return out;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The window of the picture around a hole's bounds the patches come from: a margin as wide as
// the hole (at least 48 pixels), near enough to share its light, wide enough to hold its
// texture; bounded, so that a long thin stroke or a huge hole does not take in the whole picture.
constexpr int kLeastMargin = 48;
constexpr int kWidestMargin = 256;

Area windowAround(int hx0, int hy0, int hx1, int hy1, int W, int H)
{
    const int major = std::max(hx1 - hx0, hy1 - hy0), minor = std::min(hx1 - hx0, hy1 - hy0);
    const int margin = std::max(kLeastMargin, std::min({ major, 2 * minor + kLeastMargin, kWidestMargin }));
    const int x0 = std::max(0, hx0 - margin), y0 = std::max(0, hy0 - margin);
    return { x0, y0, std::min(W, hx1 + margin) - x0, std::min(H, hy1 + margin) - y0 };
}

// A window larger than this many pixels is filled piece by piece (see inpaint), each piece in
// a window of at most kPieceWindow pixels, so that the fill's memory stays bounded however
// far the hole reaches: a window's planes, pyramid and matches take 30 to 70 bytes a pixel,
// the more the more of it is hole.
constexpr size_t kWindowBudget = size_t(3) << 20;
constexpr size_t kPieceWindow = size_t(3) << 19;

// Fills the pixels of out's window that hole marks (a window-sized map) from the window's
// other pixels, and writes those inside keep back into out.
void fillWindow(gfx::Image& out, const Area& window, std::vector<uint8_t> hole, const Area& keep, double searchBudget)
{
    const int x0 = window.x, y0 = window.y, w = window.width, h = window.height;
    Plane base;
    base.width = w;
    base.height = h;
    base.rgba.resize(static_cast<size_t>(w) * h * kChannels);
    base.hole = std::move(hole);
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = std::as_const(out).row16(y0 + y) + static_cast<size_t>(x0) * 4;
        for (int x = 0; x < w; ++x) {
            float* q = base.at(x, y);
            for (int c = 0; c < 4; ++c)
                q[c] = row[x * 4 + c] / 65535.0f;
        }
    }
    addTextureFeatures(base);
    const std::vector<uint8_t> original = base.hole;
    std::vector<Plane> levels;
    levels.push_back(std::move(base));
    for (;;) {
        const Plane& last = levels.back();
        if (holeExtent(last).span() <= kCoarsestHoleExtent || last.width < 4 * kPatch || last.height < 4 * kPatch)
            break;
        Plane next = reduce(last);
        levels.push_back(std::move(next));
    }
    fillPyramid(levels, searchBudget);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = out.mutableRow16(y0 + y) + static_cast<size_t>(x0) * 4;
        for (int x = 0; x < w; ++x) {
            if (!original[static_cast<size_t>(y) * w + x] || !keep.contains(x0 + x, y0 + y))
                continue;
            const float* q = levels[0].at(x, y);
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = static_cast<uint16_t>(std::lround(std::clamp(q[c], 0.0f, 1.0f) * 65535.0f));
        }
    }
}

// A piece's window without the margins that are mostly hole still to fill (the pieces to
// come, across a huge area): they hold no patches to take, and what the piece filled there
// would be thrown away. A strip of kPieceOverlap pixels stays, so that the piece's fill runs
// on across its edge.
constexpr int kPieceOverlap = 32;

Area trimmedWindow(const Area& window, const std::vector<uint8_t>& hole, const Area& piece)
{
    auto mostlyHole = [&](int x0, int y0, int x1, int y1) {
        size_t count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += hole[static_cast<size_t>(y - window.y) * window.width + x - window.x];
        return 2 * count > static_cast<size_t>(std::max(0, x1 - x0)) * std::max(0, y1 - y0);
    };
    int x0 = window.x, y0 = window.y, x1 = window.x + window.width, y1 = window.y + window.height;
    const int px0 = piece.x, py0 = piece.y, px1 = piece.x + piece.width, py1 = piece.y + piece.height;
    if (px0 - x0 > kPieceOverlap && mostlyHole(x0, y0, px0, y1))
        x0 = px0 - kPieceOverlap;
    if (x1 - px1 > kPieceOverlap && mostlyHole(px1, y0, x1, y1))
        x1 = px1 + kPieceOverlap;
    if (py0 - y0 > kPieceOverlap && mostlyHole(x0, y0, x1, py0))
        y0 = py0 - kPieceOverlap;
    if (y1 - py1 > kPieceOverlap && mostlyHole(x0, py1, x1, y1))
        y1 = py1 + kPieceOverlap;
    return { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace

gfx::Image inpaint(const gfx::Image& picture, const MaskBuffer& holeMask)
{
    const int W = picture.pixelWidth(), H = picture.pixelHeight();
    const int mw = holeMask.width(), mh = holeMask.height();
    if (W <= 0 || H <= 0 || mw <= 0 || mh <= 0)
        return picture;
    // The hole's bounds in the mask, then in the picture.
    int mx0 = mw, my0 = mh, mx1 = -1, my1 = -1;
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x)
            if (holeMask.at(x, y) > 0.5f) {
                mx0 = std::min(mx0, x); mx1 = std::max(mx1, x);
                my0 = std::min(my0, y); my1 = std::max(my1, y);
            }
    if (mx1 < 0)
        return picture;
    const double sx = double(W) / mw, sy = double(H) / mh;
    const int hx0 = std::clamp(static_cast<int>(std::floor((mx0 - 1) * sx)), 0, W);
    const int hx1 = std::clamp(static_cast<int>(std::ceil((mx1 + 2) * sx)), 0, W);
    const int hy0 = std::clamp(static_cast<int>(std::floor((my0 - 1) * sy)), 0, H);
    const int hy1 = std::clamp(static_cast<int>(std::ceil((my1 + 2) * sy)), 0, H);
    auto isHole = [&](int x, int y) { return holeMask.sample((x + 0.5) / W, (y + 0.5) / H) > 0.5f; };
    auto holeMap = [&](const Area& a, const std::function<bool(int, int)>& fill) {
        std::vector<uint8_t> map(static_cast<size_t>(a.width) * a.height, 0);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                map[static_cast<size_t>(y) * a.width + x] = fill(a.x + x, a.y + y) ? 1 : 0;
        return map;
    };

    const Area window = windowAround(hx0, hy0, hx1, hy1, W, H);
    if (static_cast<size_t>(window.width) * window.height <= kWindowBudget) {
        std::vector<uint8_t> hole = holeMap(window, isHole);
        const size_t holes = static_cast<size_t>(std::count(hole.begin(), hole.end(), uint8_t(1)));
        if (holes == 0 || holes == static_cast<size_t>(W) * H)
            return picture;
        gfx::Image out = toRGBA16(picture);
        fillWindow(out, window, std::move(hole), window, static_cast<double>(kSearchBudget));
        return out;
    }

    // A hole reaching far (a stroke across the picture, a huge area) is filled a square piece
    // of its bounds at a time, each piece in a window around its own part of the hole. A
    // piece's window also takes in the pieces filled before it, as known pixels its patches
    // meet without a seam, and the hole of the pieces still to come, filled along with its
    // own so that its fill runs on across its edge (and thrown away: the next piece fills it
    // again against this one's).
    const int side = static_cast<int>(std::sqrt(double(kPieceWindow))) - 2 * kWidestMargin;
    const int columns = (hx1 - hx0 + side - 1) / side, rows = (hy1 - hy0 + side - 1) / side;
    auto pieceOf = [&](int i) {
        const int x = hx0 + (i % columns) * side, y = hy0 + (i / columns) * side;
        return Area { x, y, std::min(side, hx1 - x), std::min(side, hy1 - y) };
    };
    std::vector<uint8_t> filled(static_cast<size_t>(columns) * rows, 0);
    auto isFilled = [&](int x, int y) {
        if (x < hx0 || y < hy0 || x >= hx1 || y >= hy1)
            return false;
        return filled[static_cast<size_t>((y - hy0) / side) * columns + (x - hx0) / side] != 0;
    };
    // Each piece's own hole bounds; a piece without hole pixels needs nothing.
    struct Piece {
        int index;
        Area bounds;
    };
    std::vector<Piece> pieces;
    std::vector<size_t> cellHoles(static_cast<size_t>(columns) * rows, 0);
    size_t holes = 0;
    for (int i = 0; i < columns * rows; ++i) {
        const Area a = pieceOf(i);
        int bx0 = a.x + a.width, by0 = a.y + a.height, bx1 = -1, by1 = -1;
        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
                if (isHole(x, y)) {
                    ++cellHoles[static_cast<size_t>(i)];
                    bx0 = std::min(bx0, x); bx1 = std::max(bx1, x + 1);
                    by0 = std::min(by0, y); by1 = std::max(by1, y + 1);
                }
        holes += cellHoles[static_cast<size_t>(i)];
        if (bx1 >= 0)
            pieces.push_back({ i, { bx0, by0, bx1 - bx0, by1 - by0 } });
        else
            filled[static_cast<size_t>(i)] = 1;
    }
    if (holes == 0 || holes == static_cast<size_t>(W) * H)
        return picture;
    gfx::Image out = toRGBA16(picture);
    // The share of a window's pixels known (outside the hole, or in a piece filled already),
    // counting each piece's hole as spread evenly over it.
    auto knownShare = [&](const Area& a) {
        double hole = 0;
        for (int i = 0; i < columns * rows; ++i) {
            if (filled[static_cast<size_t>(i)])
                continue;
            const Area c = pieceOf(i);
            const int ox = std::min(c.x + c.width, a.x + a.width) - std::max(c.x, a.x);
            const int oy = std::min(c.y + c.height, a.y + a.height) - std::max(c.y, a.y);
            if (ox > 0 && oy > 0)
                hole += double(cellHoles[static_cast<size_t>(i)]) * ox * oy / (double(c.width) * c.height);
        }
        return 1.0 - hole / (double(a.width) * a.height);
    };
    // The piece whose window knows the most first (the hole's edges before its inside, so
    // that each piece meets the surroundings it lies against, and those filled before it).
    while (!pieces.empty()) {
        auto next = pieces.begin();
        double best = -1;
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
            const Area& b = it->bounds;
            const double share = knownShare(windowAround(b.x, b.y, b.x + b.width, b.y + b.height, W, H));
            if (share > best + 1e-9) {
                best = share;
                next = it;
            }
        }
        const Area& b = next->bounds;
        const Area cell = pieceOf(next->index);
        auto toFill = [&](int x, int y) { return !isFilled(x, y) && isHole(x, y); };
        Area around = windowAround(b.x, b.y, b.x + b.width, b.y + b.height, W, H);
        std::vector<uint8_t> hole = holeMap(around, toFill);
        const Area trimmed = trimmedWindow(around, hole, cell);
        if (trimmed.width != around.width || trimmed.height != around.height) {
            around = trimmed;
            hole = holeMap(around, toFill);
        }
        const size_t count = static_cast<size_t>(std::count(hole.begin(), hole.end(), uint8_t(1)));
        fillWindow(out, around, std::move(hole), cell,
                   static_cast<double>(kSearchBudget) * static_cast<double>(count) / static_cast<double>(holes));
        filled[static_cast<size_t>(next->index)] = 1;
        pieces.erase(next);
    }
    return out;
}

} // namespace vxcore
