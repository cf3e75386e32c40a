#include "VXInpaint.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vxcore {

namespace {

// Larger holes keep the smooth fill alone: the search grows with the hole's area.
constexpr size_t kMaximumSynthesisPixels = 65'536;

struct Level {
    int width = 0, height = 0;
    std::vector<float> rgba;  // 4 per pixel, 0..1
    std::vector<uint8_t> hole; // 1 where the pixel is to be filled

    float* at(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    bool isHole(int x, int y) const { return hole[static_cast<size_t>(y) * width + x] != 0; }
};

// Half the size: known pixels average the known ones below them; a pixel is a hole only
// when all four below it are.
Level reduce(const Level& fine)
{
    Level coarse;
    coarse.width = std::max(1, (fine.width + 1) / 2);
    coarse.height = std::max(1, (fine.height + 1) / 2);
    coarse.rgba.assign(static_cast<size_t>(coarse.width) * coarse.height * 4, 0.0f);
    coarse.hole.assign(static_cast<size_t>(coarse.width) * coarse.height, 1);
    for (int y = 0; y < coarse.height; ++y)
        for (int x = 0; x < coarse.width; ++x) {
            float sum[4] = { 0, 0, 0, 0 };
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int fx = std::min(2 * x + dx, fine.width - 1), fy = std::min(2 * y + dy, fine.height - 1);
                    if (fine.isHole(fx, fy))
                        continue;
                    const float* p = fine.rgba.data() + (static_cast<size_t>(fy) * fine.width + fx) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            if (n > 0) {
                float* q = coarse.at(x, y);
                for (int c = 0; c < 4; ++c)
                    q[c] = sum[c] / n;
                coarse.hole[static_cast<size_t>(y) * coarse.width + x] = 0;
            }
        }
    return coarse;
}

// Relaxes the hole pixels towards the average of their four neighbours (Gauss-Seidel in a
// red-black order, over the hole's bounding box only).
void relax(Level& level, int iterations)
{
    int x0 = level.width, y0 = level.height, x1 = -1, y1 = -1;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x)
            if (level.isHole(x, y)) {
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return;
    for (int it = 0; it < iterations; ++it)
        for (int colour = 0; colour < 2; ++colour)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0 + ((y + colour + x0) & 1); x <= x1; x += 2) {
                    if (!level.isHole(x, y))
                        continue;
                    float sum[4] = { 0, 0, 0, 0 };
                    int n = 0;
                    const int nx[4] = { x - 1, x + 1, x, x }, ny[4] = { y, y, y - 1, y + 1 };
                    for (int k = 0; k < 4; ++k) {
                        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= level.width || ny[k] >= level.height)
                            continue;
                        const float* p = level.at(nx[k], ny[k]);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                        ++n;
                    }
                    float* q = level.at(x, y);
                    for (int c = 0; c < 4; ++c)
                        q[c] = sum[c] / n;
                }
}

void fillFrom(Level& fine, const Level& coarse)
{
    for (int y = 0; y < fine.height; ++y)
        for (int x = 0; x < fine.width; ++x) {
            if (!fine.isHole(x, y))
                continue;
            // Bilinear from the coarse level (pixel centres line up at 2x + 0.5).
            const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, coarse.width - 1.0);
            const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, coarse.height - 1.0);
            const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
            const int jx = std::min(ix + 1, coarse.width - 1), jy = std::min(iy + 1, coarse.height - 1);
            const float fx = static_cast<float>(cx - ix), fy = static_cast<float>(cy - iy);
            auto c = [&](int px, int py) { return coarse.rgba.data() + (static_cast<size_t>(py) * coarse.width + px) * 4; };
            float* q = fine.at(x, y);
            for (int k = 0; k < 4; ++k) {
                const float top = c(ix, iy)[k] + (c(jx, iy)[k] - c(ix, iy)[k]) * fx;
                const float bottom = c(ix, jy)[k] + (c(jx, jy)[k] - c(ix, jy)[k]) * fx;
                q[k] = top + (bottom - top) * fy;
            }
        }
}

void solve(std::vector<Level>& levels, size_t index)
{
    Level& level = levels[index];
    if (index + 1 < levels.size()) {
        solve(levels, index + 1);
        fillFrom(level, levels[index + 1]);
        relax(level, 12);
    } else {
        // The coarsest level: grow the known colours inwards until nothing is left, then smooth.
        bool left = true;
        for (int guard = 0; left && guard < level.width + level.height; ++guard) {
            left = false;
            std::vector<uint8_t> next = level.hole;
            for (int y = 0; y < level.height; ++y)
                for (int x = 0; x < level.width; ++x) {
                    if (!level.isHole(x, y))
                        continue;
                    float sum[4] = { 0, 0, 0, 0 };
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int px = x + dx, py = y + dy;
                            if (px < 0 || py < 0 || px >= level.width || py >= level.height || level.isHole(px, py))
                                continue;
                            const float* p = level.at(px, py);
                            for (int c = 0; c < 4; ++c)
                                sum[c] += p[c];
                            ++n;
                        }
                    if (n == 0) {
                        left = true;
                        continue;
                    }
                    float* q = level.at(x, y);
                    for (int c = 0; c < 4; ++c)
                        q[c] = sum[c] / n;
                    next[static_cast<size_t>(y) * level.width + x] = 2; // filled, still relaxed below
                }
            for (auto& h : next)
                if (h == 2)
                    h = 0;
            level.hole.swap(next);
        }
    }
}

// Patch-based texture synthesis over the smooth fill: every hole pixel is the centre of a
// patch matched (by a PatchMatch search: random starts, propagation from neighbours,
// random search in shrinking windows) to a patch wholly outside the hole; the hole pixels
// then take the average of what the overlapping matched patches say for them. Rounds of
// matching and voting, each matching against the last one's result, bring the
// surroundings' texture into the hole from its border inwards, while the smooth fill keeps
// the first round on the right colours.
class PatchSynthesis {
public:
    PatchSynthesis(Level& level, const std::vector<uint8_t>& hole)
        : m_level(level), m_hole(hole), m_w(level.width), m_h(level.height)
    {
    }

    void run(int rounds)
    {
        for (int y = kRadius; y < m_h - kRadius; ++y)
            for (int x = kRadius; x < m_w - kRadius; ++x)
                if (patchIsKnown(x, y))
                    m_sources.push_back(static_cast<int>(y) * m_w + x);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (m_hole[static_cast<size_t>(y) * m_w + x])
                    m_targets.push_back(y * m_w + x);
        if (m_sources.size() < 16 || m_targets.empty())
            return;
        m_match.assign(static_cast<size_t>(m_w) * m_h, -1);
        m_cost.assign(static_cast<size_t>(m_w) * m_h, 0.0f);
        for (int t : m_targets) {
            m_match[t] = m_sources[next() % m_sources.size()];
            m_cost[t] = distance(t, m_match[t], std::numeric_limits<float>::max());
        }
        for (int round = 0; round < rounds; ++round) {
            if (round > 0)
                for (int t : m_targets)
                    m_cost[t] = distance(t, m_match[t], std::numeric_limits<float>::max());
            for (int pass = 0; pass < 4; ++pass)
                search(pass % 2 == 1);
            vote();
        }
    }

private:
    static constexpr int kRadius = 3; // 7 x 7 patches

    uint32_t next()
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return m_seed >> 8;
    }

    bool patchIsKnown(int x, int y) const
    {
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx)
                if (m_hole[static_cast<size_t>(y + dy) * m_w + x + dx])
                    return false;
        return true;
    }

    bool isSource(int s) const
    {
        const int x = s % m_w, y = s / m_w;
        return x >= kRadius && y >= kRadius && x < m_w - kRadius && y < m_h - kRadius && patchIsKnown(x, y);
    }

    // Sum of squared differences over the part of the target's patch inside the region;
    // stops early once past limit.
    float distance(int t, int s, float limit) const
    {
        const int tx = t % m_w, ty = t / m_w, sx = s % m_w, sy = s / m_w;
        float sum = 0;
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const int y = ty + dy;
            if (y < 0 || y >= m_h)
                continue;
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const int x = tx + dx;
                if (x < 0 || x >= m_w)
                    continue;
                const float* a = m_level.at(x, y);
                const float* b = m_level.at(sx + dx, sy + dy);
                for (int c = 0; c < 3; ++c)
                    sum += (a[c] - b[c]) * (a[c] - b[c]);
            }
            if (sum > limit)
                return sum;
        }
        return sum;
    }

    void tryCandidate(int t, int s)
    {
        if (s < 0 || s == m_match[t] || !isSource(s))
            return;
        const float d = distance(t, s, m_cost[t]);
        if (d < m_cost[t]) {
            m_cost[t] = d;
            m_match[t] = s;
        }
    }

    void search(bool backwards)
    {
        const int step = backwards ? -1 : 1;
        const int n = static_cast<int>(m_targets.size());
        for (int i = backwards ? n - 1 : 0; i >= 0 && i < n; i += step) {
            const int t = m_targets[i];
            const int x = t % m_w, y = t / m_w;
            // Propagation: the neighbour's match, shifted back by one.
            const int nx = x - step, ny = y - step;
            if (nx >= 0 && nx < m_w && m_match[y * m_w + nx] >= 0)
                tryCandidate(t, m_match[y * m_w + nx] + step);
            if (ny >= 0 && ny < m_h && m_match[ny * m_w + x] >= 0)
                tryCandidate(t, m_match[ny * m_w + x] + step * m_w);
            // Random search around the best so far, in windows halving in size.
            const int bx = m_match[t] % m_w, by = m_match[t] / m_w;
            for (int radius = std::max(m_w, m_h); radius >= 1; radius /= 2) {
                const int cx = std::clamp(bx + static_cast<int>(next() % (2 * radius + 1)) - radius, 0, m_w - 1);
                const int cy = std::clamp(by + static_cast<int>(next() % (2 * radius + 1)) - radius, 0, m_h - 1);
                tryCandidate(t, cy * m_w + cx);
            }
        }
    }

    void vote()
    {
        std::vector<float> sum(m_targets.size() * 4, 0.0f);
        std::vector<float> weight(m_targets.size(), 0.0f);
        std::vector<int> slot(static_cast<size_t>(m_w) * m_h, -1);
        for (size_t i = 0; i < m_targets.size(); ++i)
            slot[m_targets[i]] = static_cast<int>(i);
        for (int t : m_targets) {
            const int tx = t % m_w, ty = t / m_w, s = m_match[t], sx = s % m_w, sy = s / m_w;
            for (int dy = -kRadius; dy <= kRadius; ++dy)
                for (int dx = -kRadius; dx <= kRadius; ++dx) {
                    const int x = tx + dx, y = ty + dy;
                    if (x < 0 || y < 0 || x >= m_w || y >= m_h || slot[y * m_w + x] < 0)
                        continue;
                    const int k = slot[y * m_w + x];
                    const float* v = m_level.at(sx + dx, sy + dy);
                    for (int c = 0; c < 4; ++c)
                        sum[k * 4 + c] += v[c];
                    weight[k] += 1.0f;
                }
        }
        for (size_t i = 0; i < m_targets.size(); ++i) {
            if (weight[i] <= 0)
                continue;
            float* q = m_level.rgba.data() + static_cast<size_t>(m_targets[i]) * 4;
            for (int c = 0; c < 4; ++c)
                q[c] = sum[i * 4 + c] / weight[i];
        }
    }

    Level& m_level;
    const std::vector<uint8_t>& m_hole;
    int m_w, m_h;
    std::vector<int> m_sources, m_targets, m_match;
    std::vector<float> m_cost;
    uint32_t m_seed = 12345u;
};

} // namespace

gfx::Image inpaint(const gfx::Image& picture, const MaskBuffer& holeMask)
{
    const int W = picture.pixelWidth(), H = picture.pixelHeight();
    const int mw = holeMask.width(), mh = holeMask.height();
    if (W <= 0 || H <= 0 || mw <= 0 || mh <= 0)
        return picture;
    // Only the hole and a margin around it as wide as the hole take part.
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
    const int hx0 = static_cast<int>(std::floor(mx0 * sx)), hx1 = static_cast<int>(std::ceil((mx1 + 1) * sx));
    const int hy0 = static_cast<int>(std::floor(my0 * sy)), hy1 = static_cast<int>(std::ceil((my1 + 1) * sy));
    const int margin = std::max({ 16, (hx1 - hx0) / 2, (hy1 - hy0) / 2 });
    const int x0 = std::max(0, hx0 - margin), y0 = std::max(0, hy0 - margin);
    const int w = std::min(W, hx1 + margin) - x0, h = std::min(H, hy1 + margin) - y0;

    Level base;
    base.width = w;
    base.height = h;
    base.rgba.resize(static_cast<size_t>(w) * h * 4);
    base.hole.assign(static_cast<size_t>(w) * h, 0);
    size_t holes = 0;
    const gfx::Image work = picture.format() == gfx::PixelFormat::RGBA16 ? picture : picture.converted(gfx::PixelFormat::RGBA16);
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = work.row16(y0 + y) + static_cast<size_t>(x0) * 4;
        for (int x = 0; x < w; ++x) {
            float* q = base.at(x, y);
            for (int c = 0; c < 4; ++c)
                q[c] = row[x * 4 + c] / 65535.0f;
            if (holeMask.sample((x0 + x + 0.5) / W, (y0 + y + 0.5) / H) > 0.5f) {
                base.hole[static_cast<size_t>(y) * w + x] = 1;
                ++holes;
            }
        }
    }
    if (holes == 0 || holes == static_cast<size_t>(W) * H)
        return picture;
    const std::vector<uint8_t> original = base.hole;
    std::vector<Level> levels;
    levels.push_back(std::move(base));
    while (levels.back().width > 8 || levels.back().height > 8) {
        Level next = reduce(levels.back());
        levels.push_back(std::move(next));
    }
    solve(levels, 0);
    // Texture on top of the smooth fill, for holes of a size the search can afford.
    if (holes <= kMaximumSynthesisPixels)
        PatchSynthesis(levels[0], original).run(4);
    gfx::Image out = work;
    for (int y = 0; y < h; ++y) {
        uint16_t* row = out.mutableRow16(y0 + y) + static_cast<size_t>(x0) * 4;
        for (int x = 0; x < w; ++x) {
            if (!original[static_cast<size_t>(y) * w + x])
                continue;
            const float* q = levels[0].at(x, y);
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = static_cast<uint16_t>(std::lround(std::clamp(q[c], 0.0f, 1.0f) * 65535.0f));
        }
    }
    return out;
}

} // namespace vxcore
