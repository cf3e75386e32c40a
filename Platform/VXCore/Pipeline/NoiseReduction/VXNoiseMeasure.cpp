// The noise measure: how much noise each level of the picture carries, per band of
// brightness, from its quietest blocks and from how detail changes across scales.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

namespace {
// The smaller eigenvalue of the two colour planes' detail covariance (sums of squares s11 and
// s22, of products s12, over `count` coefficients each): colour texture moves both planes
// along its own hue, so it raises the larger eigenvalue, while noise, which moves each plane
// on its own, raises both.
float quietusLeastColour(double s11, double s22, double s12, int count)
{
    s11 /= count;
    s22 /= count;
    s12 /= count;
    const double mean = 0.5 * (s11 + s22), spread = std::sqrt(0.25 * (s11 - s22) * (s11 - s22) + s12 * s12);
    return static_cast<float>(std::max(0.0, mean - spread));
}
} // namespace

// Per 8 × 8 block of a level: brightness, the finest diagonal detail of each plane (the
// 2 × 2 Haar coefficient, which a smooth picture leaves near nought and which noise of
// level σ spreads by σ), and the colour planes' detail along the axes; then the smaller
// eigenvalue of the two colour planes' detail covariance (quietusLeastColour) over all
// their detail, over the diagonal detail and over the detail along the axes. Blocks near black or
// white, where clipping hides the noise, and blocks not wholly in the picture (inPicture
// false at a corner: the render fills beyond it by repeating the edge) are left out.
// The colour planes' noise counts detail in every direction: what an encoder leaves of it
// is coarse blotches more than fine grain (the last two entries).
void quietusCollectBlocks(const QuietusPlanes& p, const std::function<bool(int x, int y)>& inPicture,
                          std::vector<QuietusBlock>& blocks)
{
    constexpr int kBlock = 8;
    const int across = p.W / kBlock, down = p.H / kBlock;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (!inPicture(bx * kBlock, by * kBlock) || !inPicture((bx + 1) * kBlock - 1, (by + 1) * kBlock - 1)
                || !inPicture((bx + 1) * kBlock - 1, by * kBlock) || !inPicture(bx * kBlock, (by + 1) * kBlock - 1))
                continue;
            double sum[3] = { 0, 0, 0 }, level = 0, colorAxes = 0, axes[3] = { 0, 0, 0 }, acrossDiagonal = 0, acrossAxes = 0;
            for (int y = by * kBlock; y < (by + 1) * kBlock; y += 2) {
                const float* a1 = p.plane(1) + static_cast<size_t>(y) * p.W;
                const float* a2 = p.plane(2) + static_cast<size_t>(y) * p.W;
                for (int k = 0; k < 3; ++k) {
                    const float* a = p.plane(k) + static_cast<size_t>(y) * p.W;
                    const float* b = a + p.W;
                    for (int x = bx * kBlock; x < (bx + 1) * kBlock; x += 2) {
                        const float h = (a[x] - a[x + 1] - b[x] + b[x + 1]) * 0.5f;
                        sum[k] += h * h;
                        if (k == 0) {
                            level += a[x];
                        } else {
                            const float horizontal = (a[x] - a[x + 1] + b[x] - b[x + 1]) * 0.5f;
                            const float vertical = (a[x] + a[x + 1] - b[x] - b[x + 1]) * 0.5f;
                            colorAxes += 0.5f * (horizontal * horizontal + vertical * vertical);
                            axes[k] += horizontal * horizontal + vertical * vertical;
                        }
                    }
                }
                // The products of the two colour planes' detail.
                const float* b1 = a1 + p.W;
                const float* b2 = a2 + p.W;
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; x += 2) {
                    acrossDiagonal += (a1[x] - a1[x + 1] - b1[x] + b1[x + 1]) * (a2[x] - a2[x + 1] - b2[x] + b2[x + 1]) * 0.25;
                    acrossAxes += (a1[x] - a1[x + 1] + b1[x] - b1[x + 1]) * (a2[x] - a2[x + 1] + b2[x] - b2[x + 1]) * 0.25
                                  + (a1[x] + a1[x + 1] - b1[x] - b1[x + 1]) * (a2[x] + a2[x + 1] - b2[x] - b2[x + 1]) * 0.25;
                }
            }
            // The luminance plane spans 0 to √3 for black to white.
            level /= 16 * 1.7320508;
            if (level > 0.03 && level < 0.97)
                blocks.push_back({ static_cast<float>(level), static_cast<float>(sum[0] / 16), static_cast<float>(sum[1] / 16),
                                   static_cast<float>(sum[2] / 16), static_cast<float>(colorAxes / 32),
                                   static_cast<float>((sum[1] + axes[1]) / 48), static_cast<float>((sum[2] + axes[2]) / 48),
                                   quietusLeastColour(sum[1] + axes[1], sum[2] + axes[2], acrossDiagonal + acrossAxes, 48),
                                   quietusLeastColour(sum[1], sum[2], acrossDiagonal, 16),
                                   quietusLeastColour(axes[1], axes[2], acrossAxes, 32) });
        }
}
// Texture passes for noise in the quietest blocks of a picture that has no plain ones (a
// dark forest: bark, grass, moss), so the luminance noise of the half level is checked
// across scales. Per region of 16 × 16 half-level samples (32 × 32 pixels), the finest
// diagonal detail of the half level and of the quarter level over the same pixels: noise
// shows a quarter as much energy on the quarter level as on the half (the means of four
// samples), while texture shows about as much on both, or more on the coarser, as natural
// scenes do. So (4/3)(half − quarter) counts noise and leaves texture out; it is taken in
// the regions with the least structure (the quietest quarter by the half level's detail).
void quietusCollectRegions(const QuietusPlanes& half, const QuietusPlanes& quarter,
                           const std::function<bool(int x, int y)>& inQuarter, std::vector<QuietusRegionDetail>& regions)
{
    constexpr int kSide = kQuietusRegionSide;
    auto diagonal = [](const float* plane, int W, int x0, int y0, int side) {
        double sum = 0;
        for (int y = y0; y < y0 + side; y += 2) {
            const float* a = plane + static_cast<size_t>(y) * W;
            const float* b = a + W;
            for (int x = x0; x < x0 + side; x += 2) {
                const float h = (a[x] - a[x + 1] - b[x] + b[x + 1]) * 0.5f;
                sum += h * h;
            }
        }
        return static_cast<float>(sum / ((side / 2) * (side / 2)));
    };
    constexpr int step = kSide / 2;
    for (int ry = 0; ry + kSide <= quarter.H && 2 * (ry + kSide) <= half.H; ry += step)
        for (int rx = 0; rx + kSide <= quarter.W && 2 * (rx + kSide) <= half.W; rx += step) {
            if (!inQuarter(rx, ry) || !inQuarter(rx + kSide - 1, ry + kSide - 1) || !inQuarter(rx + kSide - 1, ry)
                || !inQuarter(rx, ry + kSide - 1))
                continue;
            double level = 0;
            for (int y = ry; y < ry + kSide; ++y)
                for (int x = rx; x < rx + kSide; ++x)
                    level += quarter.plane(0)[static_cast<size_t>(y) * quarter.W + x];
            level /= kSide * kSide * 1.7320508;
            if (level <= 0.03 || level >= 0.97)
                continue;
            regions.push_back({ diagonal(half.plane(0), half.W, 2 * rx, 2 * ry, 2 * kSide),
                                diagonal(quarter.plane(0), quarter.W, rx, ry, kSide), static_cast<float>(level),
                                rx % kSide == 0 && ry % kSide == 0 });
        }
}
// The half level's luminance noise (a standard deviation) the regions show across scales;
// -1 when there are too few to tell.
float quietusCrossScaleHalf(std::vector<QuietusRegionDetail>& regions)
{
    if (regions.size() < 8)
        return -1.0f;
    const auto quietest = regions.begin() + static_cast<std::ptrdiff_t>(std::max<size_t>(4, regions.size() / 4));
    std::nth_element(regions.begin(), quietest, regions.end(),
                     [](const QuietusRegionDetail& a, const QuietusRegionDetail& b) { return a.half < b.half; });
    std::vector<float> noise;
    for (auto it = regions.begin(); it != quietest; ++it)
        noise.push_back(std::max(0.0f, (4.0f / 3.0f) * (it->half - it->quarter)));
    auto middle = noise.begin() + static_cast<std::ptrdiff_t>(noise.size() / 2);
    std::nth_element(noise.begin(), middle, noise.end());
    return std::sqrt(*middle);
}
// The half level's luminance noise across scales over all the regions, and per band of
// brightness: noise is strongest where the picture is darkest, and there it may stand out of
// texture that hides it elsewhere. A small picture, of fewer than kQuietusFewRegions
// regions side by side, is read on all the collected regions, which overlap by half, so that
// its quietest quarter, and a band's, have enough of them to tell.
void quietusCrossScale(std::vector<QuietusRegionDetail>& collected, QuietusNoise& noise)
{
    std::vector<QuietusRegionDetail> sideBySide;
    std::copy_if(collected.begin(), collected.end(), std::back_inserter(sideBySide),
                 [](const QuietusRegionDetail& region) { return region.sideBySide; });
    std::vector<QuietusRegionDetail>& regions = sideBySide.size() < kQuietusFewRegions ? collected : sideBySide;
    std::vector<QuietusRegionDetail> band[kQuietusBands];
    for (const QuietusRegionDetail& region : regions)
        band[std::clamp(static_cast<int>(region.level * kQuietusBands), 0, kQuietusBands - 1)].push_back(region);
    noise.crossHalf = quietusCrossScaleHalf(regions);
    for (int b = 0; b < kQuietusBands; ++b) {
        noise.crossShares[b] = regions.empty() ? 0.0f : static_cast<float>(band[b].size()) / static_cast<float>(regions.size());
        noise.crossBands[b] = quietusCrossScaleHalf(band[b]);
    }
}
// A level's noise from its blocks. Fine texture adds to the detail too, so for luminance
// only the quietest tenth of the blocks counts (with 16 coefficients a block of pure noise
// shows 0.58 σ² or more nine times in ten). Colour has little texture, and an encoder leaves
// its noise in some blocks and rounds it away in others: the median block counts (0.96 σ²).
// Noise differs between shadows and highlights, so this is done for each band of brightness
// (a band with too few blocks takes the level of all blocks). False when there are too few
// blocks to tell.
bool quietusLevelsFromBlocks(std::vector<QuietusBlock>& blocks, int l, QuietusNoise& noise)
{
    if (blocks.size() < 8)
        return false;
    thread_local std::vector<float> scratch;
    auto quantile = [&](int index, int band, float share, float expected) {
        scratch.clear();
        for (const auto& block : blocks)
            if (band < 0 || std::min(kQuietusBands - 1, static_cast<int>(block[0] * kQuietusBands)) == band)
                scratch.push_back(index == 2 ? 0.5f * (block[2] + block[3]) : block[index]);
        if (scratch.size() < 4)
            return -1.0f;
        auto at = scratch.begin() + static_cast<size_t>(scratch.size() * share);
        std::nth_element(scratch.begin(), at, scratch.end());
        return std::sqrt(*at / expected);
    };
    auto quietTenth = [&](int index, int band) { return quantile(index, band, 0.1f, 0.58f); };
    for (int k = 0; k < 3; ++k) {
        auto measure = [&](int band) { return k == 0 ? quietTenth(1, band) : quantile(k == 1 ? 5 : 6, band, 0.5f, 0.96f); };
        noise.all[l][k] = measure(-1);
        for (int band = 0; band < kQuietusBands; ++band) {
            const float level = measure(band);
            noise.levels[l][band][k] = level >= 0 ? level : noise.all[l][k];
        }
    }
    // Luminance texture shows more at coarse levels, where fewer blocks are flat, so a
    // coarse level's noise is held to a few times the finer one's. Not much less: light
    // noise that an encoder rounded out of flat blocks at full resolution lives on in their
    // block-to-block steps, which only the coarse levels see.
    if (l > 0) {
        constexpr float kMostGrowth = 3.0f;
        noise.all[l][0] = std::min(noise.all[l][0], kMostGrowth * noise.all[l - 1][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[l][band][0] = std::min(noise.levels[l][band][0], kMostGrowth * noise.levels[l - 1][band][0]);
    }
    // An encoder rounds the finest detail of some blocks away and keeps it in others, so the
    // quietest blocks at full resolution understate the noise there; noise at full
    // resolution is at least what half resolution shows of it, as white noise would leave it
    // (half, for the mean of four pixels), less a little.
    // Once the quarter level is known, a band whose half-level blocks are texture is told
    // from one of noise by how their detail changes with scale: white noise shows half as
    // much on the next coarser level, texture about as much again (then the half level's
    // measure is mostly texture and raises full resolution's noise by too much). This is
    // trusted only where an encoder rounded most of the fine noise away (the picture's
    // quietest full-resolution blocks show far less than the half level implies), and only
    // for a band whose quietest blocks keep fine detail of their own, as texture does.
    if (l == 1) {
        noise.fineAll = noise.all[0][0];
        for (int band = 0; band < kQuietusBands; ++band)
            noise.fineLevels[band] = noise.levels[0][band][0];
        // The half level's noise as the quietest blocks show it is an upper bound (texture
        // only adds to it); the measure across scales is a lower one where texture grows
        // with scale, and near the truth where it does not. Where they differ, the texture-
        // proof measure counts: never less than three quarters of the quietest blocks' (a scene whose
        // texture grows steeply with scale, such as soft leaves, hides its noise from the
        // measure across scales; half of them where no band confirms much of it), nor than
        // the full-resolution noise implies (which white noise shows at twice the half
        // level's, less what an encoder rounded away).
        if (noise.crossHalf >= 0 && noise.all[1][0] > 0) {
            // A measure across scales far below the quietest blocks' comes from texture that
            // grows with scale, and confirms nothing either way. Where it speaks, the darkest
            // band of brightness (where a sensor's noise is strongest and stands out of texture
            // that hides it in the others), if it has regions enough, may confirm more of it
            // than all regions together: its share counts then.
            const bool silent = noise.crossHalf < kQuietusSilentCross * noise.all[1][0];
            if (!silent) {
                noise.confirmed = std::min(1.0f, noise.crossHalf / noise.all[1][0]);
                if (noise.crossBands[0] >= 0 && noise.levels[1][0][0] > 0)
                    noise.confirmed = std::max(noise.confirmed, std::min(1.0f, noise.crossBands[0] / noise.levels[1][0][0]));
            }
            // How far the measure across scales may go below the quietest blocks' depends on
            // the band that confirms the most: a picture none of whose bands confirms much of
            // its quietest detail as noise (foliage busy in every band) has little of it.
            // Where all regions together say nothing, a band that does speak counts if it
            // holds a good share of them.
            float mostConfirmed = silent ? -1.0f : noise.confirmed;
            for (int band = 0; band < kQuietusBands; ++band) {
                const float cross = noise.crossBands[band], blocks = noise.levels[1][band][0];
                const bool speaks = !silent || (cross >= kQuietusSilentCross * blocks && noise.crossShares[band] >= kQuietusSpeakingBandShare);
                if (cross >= 0 && blocks > 0 && speaks)
                    mostConfirmed = std::max(mostConfirmed, std::min(1.0f, cross / blocks));
            }
            const float bandConfirmed = mostConfirmed >= 0 ? mostConfirmed : 1.0f;
            const float leastShare = kQuietusLeastHalfShare
                - (kQuietusLeastHalfShare - kQuietusLeastUnconfirmedHalfShare)
                    * std::clamp((kQuietusHalfConfirmed - bandConfirmed) / (kQuietusHalfConfirmed - kQuietusHalfUnconfirmed), 0.0f, 1.0f);
            const float least = std::max(leastShare * noise.all[1][0], noise.fineAll / kQuietusMostFineGrowth);
            const float half = std::clamp(noise.crossHalf, std::min(least, noise.all[1][0]), noise.all[1][0]);
            noise.all[1][0] = half;
            for (int band = 0; band < kQuietusBands; ++band)
                noise.levels[1][band][0] = std::min(noise.levels[1][band][0], (band == 0 ? kQuietusDarkBandGrowth : kQuietusBandGrowth) * half);
        }
    }
    // The quarter level holds no more noise than a little over the half level's share of it
    // (white noise leaves half): more is texture.
    if (l == 2 && noise.crossHalf >= 0) {
        noise.all[2][0] = std::min(noise.all[2][0], kQuietusMostQuarterShare * noise.all[1][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[2][band][0] = std::min(noise.levels[2][band][0], kQuietusMostQuarterShare * noise.levels[1][band][0]);
    }
    if (l == 1 || l == 2) {
        constexpr float kLeastFromHalf = 1.6f;
        // The quarter-to-half ratio up to which the half level counts as noise, and the least
        // share of it kept where it is texture.
        constexpr float kNoiseRatio = 0.7f, kLeastTextureShare = 0.5f;
        // The whiteness of the fine noise below which an encoder rounded most of it away,
        // over a soft step.
        constexpr float kRounded = 0.25f, kRoundedStep = 0.04f;
        // A band's fine detail, as a share of its half level, from which its quietest blocks
        // count as texture, over a soft step.
        constexpr float kFineTexture = 0.38f, kFineTextureStep = 0.06f;
        // How much more a plain band of such a picture works to.
        constexpr float kRoundedNoiseGrowth = 0.3f;
        const float rounded =
            l == 2 && noise.all[1][0] > 0
                ? std::clamp((kRounded - quietusFineWhiteness(noise.fineAll, noise.all[1][0])) / kRoundedStep, 0.0f, 1.0f)
                : 0.0f;
        auto leastFine = [&](float fine, float half, float quarter) {
            float share = 1.0f;
            if (rounded > 0 && half > 0) {
                const float ratio = quarter / half;
                const float texture = std::sqrt(std::clamp((1.0f - ratio * ratio) / (1.0f - kNoiseRatio * kNoiseRatio),
                                                           kLeastTextureShare * kLeastTextureShare, 1.0f));
                const float fineTexture = std::clamp((fine / half - kFineTexture) / kFineTextureStep, 0.0f, 1.0f);
                // A band that reads as noise on both coarse levels and whose quietest blocks
                // the encoder left smooth lost some of its half level's noise to the rounding
                // too: it works to more.
                const float noiseOnly = (texture - kLeastTextureShare) / (1.0f - kLeastTextureShare) * (1.0f - fineTexture);
                share += (texture - 1.0f) * rounded * fineTexture;
                share *= 1.0f + kRoundedNoiseGrowth * rounded * noiseOnly;
            }
            // Full resolution shows no more noise than white noise leaves there, a little over
            // twice the half level's: more is texture.
            const float most = noise.crossHalf >= 0 ? kQuietusMostFineGrowth * half : INFINITY;
            return std::min(std::max(fine, kLeastFromHalf * share * half), std::max(most, kLeastFromHalf * half));
        };
        noise.all[0][0] = leastFine(noise.fineAll, noise.all[1][0], noise.all[2][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[0][band][0] = leastFine(noise.fineLevels[band], noise.levels[1][band][0], noise.levels[2][band][0]);
    }
    if (l == 0) {
        const float axes = quietTenth(4, -1);
        noise.colorShare = axes > 0 ? quietTenth(2, -1) / axes : 1.0f;
    }
    // Colour texture (foliage, gravel, a flower bed) raises the median block's colour detail
    // as much as noise does; the smaller eigenvalue of the colour planes' detail (see
    // quietusCollectBlocks) leaves most of it out, and each coarse level's colour noise is
    // held to what that reads. How much of noise's level it reads depends on how much of the
    // half level's finest colour detail the encoder kept (quietusColourWhole), which the
    // same eigenvalue of the diagonal detail against that of the detail along the axes
    // tells, texture or not: as much (per coefficient) for noise kept whole, far less where
    // the encoder rounded the finest colour away and left coarser blotches. Those blotches
    // make the quarter level's colour noise up to kQuietusQuarterColourRounded times the half
    // level's; noise kept whole leaves it no more than the half level's.
    if (l == 1) {
        const float diagonal = quantile(8, -1, 0.5f, 1.0f), alongAxes = quantile(9, -1, 0.5f, 1.0f);
        noise.colourGrain = alongAxes > 0 && diagonal >= 0 ? diagonal / alongAxes : -1.0f;
    }
    if (l >= 1 && noise.colourGrain >= 0) {
        const float whole = quietusColourWhole(noise.colourGrain);
        const float read = l == 1 ? kQuietusHalfColourRead + (kQuietusHalfWholeColourRead - kQuietusHalfColourRead) * whole
                                  : kQuietusQuarterColourRead;
        // (Colour stored whole, at full resolution, has no blotches of a half grid.)
        const bool quarterHeld = l == 2 && noise.colorShare < kQuietusHalfResolutionShare;
        const float quarterShare = kQuietusQuarterColourRounded + (1.0f - kQuietusQuarterColourRounded) * whole;
        // A colour plane's level held to the least colour detail read (when known) and, on
        // the quarter level, to its half level's.
        auto hold = [&](float& level, float least, float half) {
            if (least >= 0)
                level = std::min(level, least / read);
            if (quarterHeld)
                level = std::min(level, quarterShare * half);
        };
        const float all = quantile(7, -1, 0.5f, 0.96f);
        for (int k = 1; k < 3; ++k)
            hold(noise.all[l][k], all, noise.all[1][k]);
        for (int band = 0; band < kQuietusBands; ++band) {
            const float inBand = quantile(7, band, 0.5f, 0.96f);
            for (int k = 1; k < 3; ++k)
                hold(noise.levels[l][band][k], inBand >= 0 ? inBand : all, noise.levels[1][band][k]);
        }
    }
    noise.valid[l] = true;
    return true;
}
// Whether a pixel of a level (step pixels of the tile a side) lies wholly in the picture.
std::function<bool(int, int)> quietusInPicture(const TileGeometry& g, int step, int ox, int oy)
{
    return [&g, step, ox, oy](int x, int y) {
        const double px = ox + (x + 0.5) * step - 0.5, py = oy + (y + 0.5) * step - 0.5;
        const double u = g.su0 + px * g.sdu + py * g.sdudy, v = g.sv0 + px * g.sdvdx + py * g.sdv;
        return u >= 0 && u <= 1 && v >= 0 && v <= 1;
    };
}
void QuietusBandMoments::add(const QuietusPlanes& p, int offset, const std::function<bool(int x, int y)>& inPicture)
{
    constexpr int N = 8;
    static const auto basis = [] {
        std::array<std::array<float, N>, N> d {};
        for (int k = 0; k < N; ++k)
            for (int i = 0; i < N; ++i)
                d[k][i] = static_cast<float>((k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N)) * std::cos(M_PI * (2 * i + 1) * k / (2.0 * N)));
        return d;
    }();
    const float* Y = p.plane(0);
    for (int by = offset; by + N <= p.H; by += N)
        for (int bx = offset; bx + N <= p.W; bx += N) {
            if (!inPicture(bx, by) || !inPicture(bx + N - 1, by + N - 1) || !inPicture(bx + N - 1, by) || !inPicture(bx, by + N - 1))
                continue;
            float block[N][N], rows[N][N];
            double level = 0;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    block[i][j] = Y[static_cast<size_t>(by + i) * p.W + bx + j];
                    level += block[i][j];
                }
            level /= N * N * 1.7320508;
            if (level <= 0.03 || level >= 0.97)
                continue;
            for (int i = 0; i < N; ++i)
                for (int k = 0; k < N; ++k) {
                    float t = 0;
                    for (int j = 0; j < N; ++j)
                        t += basis[k][j] * block[i][j];
                    rows[i][k] = t;
                }
            for (int k = 0; k < N; ++k)
                for (int l = 0; l < N; ++l) {
                    float c = 0;
                    for (int i = 0; i < N; ++i)
                        c += basis[k][i] * rows[i][l];
                    const double c2 = double(c) * c;
                    sum[k * N + l] += c;
                    square[k * N + l] += c2;
                    fourth[k * N + l] += c2 * c2;
                }
            blocks += 1;
        }
}
float QuietusBandMoments::noise() const
{
    if (blocks < 64)
        return 0.0f;
    std::array<double, 63> variance {}, excess {};
    double least = INFINITY;
    for (int b = 1; b < 64; ++b) {
        const double mean = sum[b] / blocks, m2 = square[b] / blocks, m4 = fourth[b] / blocks;
        // The fourth moment about the mean, from the raw moments (the third's share is small
        // and left out: a band's mean is near nought).
        const double v = std::max(1e-20, m2 - mean * mean);
        const double k = (m4 - 4 * mean * 0 - 6 * mean * mean * m2 + 3 * mean * mean * mean * mean) / (v * v);
        variance[b - 1] = v;
        excess[b - 1] = std::max(0.0, k - 3.0);
        least = std::min(least, v);
    }
    constexpr int kSteps = 200;
    double best = INFINITY, bestS2 = 0;
    std::array<double, 63> scaled {};
    for (int step = 0; step < kSteps; ++step) {
        const double s2 = least * 0.999 * step / kSteps;
        for (int b = 0; b < 63; ++b) {
            const double kept = (variance[b] - s2) / variance[b];
            scaled[b] = excess[b] / (kept * kept);
        }
        std::nth_element(scaled.begin(), scaled.begin() + 31, scaled.end());
        const double photo = std::sqrt(scaled[31]);
        double err = 0;
        for (int b = 0; b < 63; ++b)
            err += std::abs(std::sqrt(excess[b]) - photo * (variance[b] - s2) / variance[b]);
        if (err < best) {
            best = err;
            bestS2 = s2;
        }
    }
    return static_cast<float>(std::sqrt(bestS2));
}
void QuietusFinestBand::add(const QuietusPlanes& p, const std::function<bool(int x, int y)>& inPicture)
{
    constexpr int kSide = 16, kHalf = kSide / 2;
    const float* Y = p.plane(0);
    for (int ry = 0; ry + kSide <= p.H; ry += kSide)
        for (int rx = 0; rx + kSide <= p.W; rx += kSide) {
            if (!inPicture(rx, ry) || !inPicture(rx + kSide - 1, ry + kSide - 1) || !inPicture(rx + kSide - 1, ry)
                || !inPicture(rx, ry + kSide - 1))
                continue;
            float means[kHalf][kHalf];
            double level = 0;
            const size_t start = magnitudes.size();
            for (int j = 0; j < kHalf; ++j) {
                const float* a = Y + static_cast<size_t>(ry + 2 * j) * p.W;
                const float* b = a + p.W;
                for (int i = 0; i < kHalf; ++i) {
                    const int x = rx + 2 * i;
                    means[j][i] = 0.25f * (a[x] + a[x + 1] + b[x] + b[x + 1]);
                    level += means[j][i];
                    magnitudes.push_back(0.5f * std::abs(a[x] - a[x + 1] - b[x] + b[x + 1]));
                }
            }
            // The luminance plane spans 0 to √3 for black to white.
            level /= kHalf * kHalf * 1.7320508;
            if (!(level > 0.03 && level < 0.97)) {
                magnitudes.resize(start);
                continue;
            }
            double busy = 0;
            for (int j = 0; j < kHalf; ++j)
                for (int i = 0; i < kHalf; ++i) {
                    if (i + 1 < kHalf)
                        busy += std::abs(means[j][i + 1] - means[j][i]);
                    if (j + 1 < kHalf)
                        busy += std::abs(means[j + 1][i] - means[j][i]);
                }
            regions.push_back({ static_cast<float>(level), static_cast<float>(busy), start });
        }
}
float QuietusFinestBand::noise(float levels[kQuietusBands]) const
{
    constexpr size_t kLeastRegions = 8;
    constexpr float kMadOfUnitNoise = 0.6745f;
    std::vector<const Region*> chosen;
    std::vector<float> values;
    auto reading = [&](int band) {
        chosen.clear();
        for (const Region& region : regions)
            if (band < 0 || std::min(kQuietusBands - 1, static_cast<int>(region.level * kQuietusBands)) == band)
                chosen.push_back(&region);
        if (chosen.size() < kLeastRegions)
            return 0.0f;
        const auto quiet = chosen.begin() + static_cast<std::ptrdiff_t>(chosen.size() / 2);
        std::nth_element(chosen.begin(), quiet, chosen.end(), [](const Region* a, const Region* b) { return a->busy < b->busy; });
        values.clear();
        for (auto it = chosen.begin(); it != quiet; ++it)
            values.insert(values.end(), magnitudes.begin() + static_cast<std::ptrdiff_t>((*it)->start),
                          magnitudes.begin() + static_cast<std::ptrdiff_t>((*it)->start + 64));
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle / kMadOfUnitNoise;
    };
    const float all = reading(-1);
    for (int band = 0; band < kQuietusBands; ++band) {
        const float level = reading(band);
        levels[band] = level > 0 ? level : all;
    }
    return all;
}
void quietusHoldToFinestBand(QuietusNoise& noise, const QuietusFinestBand& finest)
{
    noise.finest = finest.noise(noise.finestLevels);
    noise.wholeAll = noise.all[0][0];
    for (int band = 0; band < kQuietusBands; ++band)
        noise.wholeLevels[band] = noise.levels[0][band][0];
    if (!(noise.finest > 0))
        return;
    noise.all[0][0] = std::min(noise.all[0][0], noise.finest);
    for (int band = 0; band < kQuietusBands; ++band)
        noise.levels[0][band][0] = std::min(noise.levels[0][band][0], noise.finestLevels[band]);
}
void quietusMeasure(EffectSettings& s, const PixelBuffer* samples, const TileGeometry* geometry, size_t count)
{
    thread_local QuietusPyramid pyramid;
    std::vector<QuietusBlock> blocks[kQuietusLevels];
    std::vector<QuietusRegionDetail> regions;
    QuietusBandMoments fine, half;
    QuietusFinestBand finest;
    for (size_t i = 0; i < count; ++i) {
        if (samples[i].width < 16 || samples[i].height < 16)
            continue;
        quietusBuild(samples[i], 0, 0, pyramid);
        finest.add(pyramid.level[0], quietusInPicture(geometry[i], 1, 0, 0));
        for (int l = 0; l < kQuietusLevels; ++l)
            quietusCollectBlocks(pyramid.level[l], quietusInPicture(geometry[i], 1 << l, 0, 0), blocks[l]);
        quietusCollectRegions(pyramid.level[1], pyramid.level[2], quietusInPicture(geometry[i], 4, 0, 0), regions);
        fine.add(pyramid.level[0], 3, quietusInPicture(geometry[i], 1, 0, 0));
        half.add(pyramid.level[1], 0, quietusInPicture(geometry[i], 2, 0, 0));
    }
    QuietusNoise noise;
    quietusCrossScale(regions, noise);
    for (int l = 0; l < kQuietusLevels; ++l)
        if (!quietusLevelsFromBlocks(blocks[l], l, noise))
            break;
    // Full resolution's bands, or twice the half level's (white noise's share there), where
    // an encoder rounded the finest bands' noise away.
    noise.bands = std::max(fine.noise(), 2.0f * half.noise());
    if (noise.valid[0])
        quietusHoldToFinestBand(noise, finest);
    s.lists[kQuietusMeasured] = noise.toList();
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
