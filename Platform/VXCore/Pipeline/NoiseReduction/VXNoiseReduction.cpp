// The noise reduction: an edge-preserving smoothing in a decorrelated colour space, at the
// scales where noise lives.
// The picture is encoded (sRGB-like, where camera noise is about even from shadows to
// highlights) and turned by an orthonormal transform into one luminance and two
// colour-difference planes, so noise of the same size in R, G and B is of that size in each
// plane and smoothing one plane moves every channel by no more than it moves that plane.
// Noise is seldom only from pixel to pixel: a JPEG keeps colour at half resolution and its
// blocks leave luminance noise coarser than a pixel too. So the planes are also reduced to
// half and quarter resolution (each sample the mean of a 2 × 2 block), each level is
// smoothed from the coarsest up, and what a coarser level took away is brought back to the
// next finer one before that is smoothed, each pixel taking it from the coarse samples
// that look like it in luminance (so no change crosses an edge). A JPEG's colour, which has
// no detail of its own below half resolution, is left alone at full resolution.
// On each level a bilateral filter averages a pixel only with neighbours whose difference
// is within a few times that level's noise, and only as much of what it took away is kept as
// noise accounts for: a clean picture, or texture and edges well above the noise, are left as
// they are, and a weak setting on strong noise only does less. The coarse levels keep their
// change whole only where they vary no more than their noise (plain sky); at full resolution
// luminance is also averaged over similar patches, and colour is then fitted to the smoothed
// luminance in small windows, so that it follows the edges luminance has. In plain areas the
// coarse levels are also smoothed over a wider window (colour on both, luminance on the half
// level): the blotches an encoder leaves there are wider than the bilateral filter's reach.
// The noise of each level is measured once for the whole picture, on samples spread over it
// (EffectKernel::measure), and handed to every tile, so that tiles agree; the coarse grids
// are laid on the picture's own pixel grid, wherever a tile begins. A tile alone (no
// measure handed over) is measured on itself.
// What the passes took away is not all kept: the whole filter runs a second time on the
// picture plus a small perturbation shaped like the measured noise, and from the two an
// estimate of each region's error against the clean picture (VXNoiseRisk.cpp) decides how
// much of each pass the region keeps, down to none where a pass would add more error than it
// takes away: the noisy picture's own error, the noise, is the ceiling it holds each region to.
// "DullParameter" is the overall strength; "LuminanceNoise" and "ColorNoise" weigh the
// two parts; the denoise tool's presets give those two as the strength's optional data.
// How the colour planes' finest diagonal detail compares with their detail along the axes:

#include "VXNoiseReduction.h"
#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// The setting's luminance and colour strengths (0 to 2 each): the overall strength, weighed
// by the two parts' weights (a preset's, where one is given).
void quietusStrengths(const EffectSettings& s, float& lumaStrength, float& colorStrength)
{
    const double strength = clampFinite(s.value("DullParameter", 50) / 100.0, 0.0, 1.0);
    double lumaWeight = s.value("LuminanceNoise", 50), colorWeight = s.value("ColorNoise", 70);
    if (const auto* preset = s.list("DullParameter"); preset && preset->size() >= 2) {
        lumaWeight = (*preset)[0];
        colorWeight = (*preset)[1];
    }
    lumaStrength = static_cast<float>(strength * clampFinite(lumaWeight / 50.0, 0.0, 2.0));
    colorStrength = static_cast<float>(strength * clampFinite(colorWeight / 50.0, 0.0, 2.0));
}
// How far beyond the full-resolution region it smooths the first pass reads: the bilateral
// filter r, the patches their search (r) and their own reach (two pixels), the plain areas'
// judgement of the unsmoothed luminance (quietusFineFlatReach), and one more.
inline int quietusFineFlatReach(int r) { return (7 * r + 1) / 2; }
inline int quietusFineReadReach(int r) { return std::max(r + 2, quietusFineFlatReach(r)) + 1; }
int quietusMargin(const EffectSettings& s, double scale)
{
    float lumaStrength = 0, colorStrength = 0;
    quietusStrengths(s, lumaStrength, colorStrength);
    // Full resolution: the region the first pass must get right around the kept pixels, and
    // what it reads beyond. Half and quarter resolution: the window, the plain areas' wider
    // filter and the bringing back of the change (one sample), in full-resolution pixels,
    // with a block of the grid beyond each; and the three pixels by which the quarter grid
    // may start inside the tile.
    const int r = quietusRadius(scale);
    return r == 0 ? 0
                  : quietusFirstPassReach(r, quietusFrequencyAmount(lumaStrength) > 0) + quietusFineReadReach(r)
                        + 2 * (quietusLevelRadius(r, 1) + quietusFlatRadius(r, 1) + 1) + 1
                        + 4 * (quietusLevelRadius(r, 2) + quietusFlatRadius(r, 2) + 1) + 3 + 3;
}
// Where a tile begins on the picture's own pixel grid (of the render's size), from the
// position of its first pixel's centre; 0 when the geometry does not say.
int quietusGridStart(double position, double step)
{
    if (!(step > 0) || !std::isfinite(position / step))
        return 0;
    const double pixel = std::round(position / step - 0.5);
    if (std::abs(pixel) > 1e9)
        return 0;
    return static_cast<int>(((static_cast<long long>(pixel) % 4) + 4) % 4);
}
// How far the quietest blocks' luminance noise may lie above the bands' measure.
constexpr float kQuietusBandsRoom = 1.3f;
// The picture's own pixel (of the render's size) a tile begins at, from the position of
// its first pixel's centre; 0 when the geometry does not say.
long long quietusGridPixel(double position, double step)
{
    if (!(step > 0) || !std::isfinite(position / step))
        return 0;
    const double pixel = std::round(position / step - 0.5);
    return std::abs(pixel) > 1e9 ? 0 : static_cast<long long>(pixel);
}
// The luminance noise the risk estimate weighs the passes against, per level and band of
// brightness. The filter works to levels that lean high on purpose (what it leaves of the
// noise shows, and what it takes of texture the risk estimate gives back), but an estimate
// told of more noise than the picture carries credits every pass with taking it away and keeps
// passes that lose. So the estimate takes the measure's best reading instead. The quietest
// blocks' level is an upper bound (texture only adds to it) and the bands' measure, which
// texture does not raise, a lower one (an encoder's rounding leaves it short by up to the
// filter's room). Where the two agree within that room, the blocks' level stands; the further
// the blocks lie beyond it, the more of them is texture, and the level comes down to the
// bands' measure itself, with no room, once they lie as far again beyond it. A band of
// brightness is held to the picture's level at large, above it only as far as the bands'
// measure shows more noise than the quietest blocks (an encoder rounds more away from some
// blocks than from others), up to the filter's own growth. The darkest band and the margin
// for what an encoder rounded out of the quietest blocks at full resolution are the filter's.
void quietusRiskLuma(const QuietusNoise& measured, float luma[kQuietusLevels][kQuietusBands])
{
    const float all = measured.all[0][0], bands = measured.bands;
    const bool known = bands > 0 && all > 0;
    const float share =
        known ? std::clamp(std::max(bands, 2 * kQuietusBandsRoom * bands - all) / all, 0.0f, 1.0f) : 1.0f;
    const float growth = known ? std::clamp(bands / (share * all), 1.0f, kQuietusBandGrowth) : kQuietusBandGrowth;
    for (int l = 0; l < kQuietusLevels; ++l)
        for (int band = 0; band < kQuietusBands; ++band)
            luma[l][band] = share * std::min(measured.levels[l][band][0], (band == 0 ? kQuietusDarkBandGrowth : growth) * measured.all[l][0]);
    for (int band = 0; band < kQuietusBands; ++band)
        luma[0][band] *= kQuietusFineNoiseMargin;
}
void quietus(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    const int r = quietusRadius(g.scale);
    float lumaStrength = 0, colorStrength = 0;
    quietusStrengths(s, lumaStrength, colorStrength);
    const float frequencyAmount = quietusFrequencyAmount(lumaStrength);
    const int W = tile.width, H = tile.height;
    if (r == 0 || W < 8 || H < 8 || (lumaStrength <= 0 && colorStrength <= 0))
        return;
    // The coarse grids start where the picture's grid of four has a corner.
    const int ox = (4 - quietusGridStart(g.u0, g.du)) % 4, oy = (4 - quietusGridStart(g.v0, g.dv)) % 4;
    // The region whose result the render keeps (inside the margin) and the region the first
    // pass must get right for it (the risk estimate's windows, and the frequency pass's
    // blocks over them), in the tile's pixels; a tile too small to have one (not a render's)
    // is done whole.
    const int margin = quietusMargin(s, g.scale), reach = quietusFirstPassReach(r, frequencyAmount > 0);
    QuietusRegion region { 0, W, 0, H }, kept { 0, W, 0, H };
    if (W > 2 * margin + 8 && H > 2 * margin + 8) {
        kept = { margin, W - margin, margin, H - margin };
        region = quietusGrown(kept, reach);
    }
    QuietusNoise noise;
    const auto* measured = s.list(kQuietusMeasured);
    const bool measuredWhole = measured && noise.fromList(*measured);
    // The full-resolution planes cover only what the full-resolution steps read (the whole
    // tile where it is measured on itself).
    const QuietusRegion fineArea =
        measuredWhole ? quietusClipped(quietusGrown(region, quietusFineReadReach(r)), W, H) : QuietusRegion { 0, W, 0, H };
    // Every plane below is lent by the thread's spare buffers, each for as long as it is
    // needed (see quietusTake), and all are given back when the tile is done.
    QuietusPyramid pyramid;
    QuietusPlanes first, probedFirst, before[kQuietusLevels], coarse;
    QuietusFloats second, probedSecond, fineGuide;
    QuietusLending lent;
    const size_t fineSize = static_cast<size_t>(fineArea.x1 - fineArea.x0) * (fineArea.y1 - fineArea.y0);
    const size_t halfSize = static_cast<size_t>(std::max(0, (W - ox) / 4) * 2) * (std::max(0, (H - oy) / 4) * 2);
    lent.lend(pyramid.level[0].data, 3 * fineSize);
    lent.lend(pyramid.level[1].data, 3 * halfSize);
    lent.lend(pyramid.level[2].data, 3 * halfSize / 4);
    quietusBuild(tile, ox, oy, pyramid, fineArea);
    if (!measuredWhole) {
        // No measure of the whole picture: the tile's own.
        std::vector<QuietusBlock> blocks;
        std::vector<QuietusRegionDetail> regions;
        quietusCollectRegions(pyramid.level[1], pyramid.level[2], quietusInPicture(g, 4, ox, oy), regions);
        quietusCrossScale(regions, noise);
        for (int l = 0; l < kQuietusLevels; ++l) {
            blocks.clear();
            quietusCollectBlocks(pyramid.level[l], quietusInPicture(g, 1 << l, l == 0 ? 0 : ox, l == 0 ? 0 : oy), blocks);
            if (!quietusLevelsFromBlocks(blocks, l, noise))
                break;
        }
        QuietusBandMoments fine, half;
        fine.add(pyramid.level[0], 3, quietusInPicture(g, 1, 0, 0));
        half.add(pyramid.level[1], 0, quietusInPicture(g, 2, ox, oy));
        noise.bands = std::max(fine.noise(), 2.0f * half.noise());
        if (noise.valid[0]) {
            QuietusFinestBand finest;
            finest.add(pyramid.level[0], quietusInPicture(g, 1, 0, 0));
            quietusHoldToFinestBand(noise, finest);
        }
    }
    if (!noise.valid[0])
        return;
    // The shadows' colour shift, from the measured levels of the darkest band and the next.
    const float shadowNoise = quietusShadowNoise(noise.levels[0][0][0], noise.levels[0][1][0]);
    // The measure held the full-resolution level to the finest band's reading; the steps
    // below start from the whole level and hold only the finest steps' level to it.
    if (noise.finest > 0) {
        noise.all[0][0] = noise.wholeAll;
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[0][band][0] = noise.wholeLevels[band];
    }
    float riskLuma[kQuietusLevels][kQuietusBands];
    quietusRiskLuma(noise, riskLuma);
    // Texture raises the quietest blocks' measure, never the bands' (QuietusBandMoments):
    // where the bands show less noise than the blocks, the blocks counted texture as noise,
    // and every level's luminance noise comes down by their ratio (with a little room, as an
    // encoder's rounding leaves the bands' measure short of the noise).
    if (noise.bands > 0 && noise.all[0][0] > 0) {
        const float share = std::min(1.0f, kQuietusBandsRoom * noise.bands / noise.all[0][0]);
        for (int l = 0; l < kQuietusLevels; ++l) {
            noise.all[l][0] *= share;
            for (int band = 0; band < kQuietusBands; ++band)
                noise.levels[l][band][0] *= share;
        }
        noise.fineAll *= share;
    }
    // A band of brightness whose blocks are mostly texture (dark bark, a bright textured
    // wall) shows far more detail than noise in even its quietest blocks, and a level
    // taken from them would flatten that texture. A band's luminance noise is therefore
    // held to a little more than the picture's at large; the darkest band, where a sensor's
    // noise is truly stronger (its read noise, raised by the tone curve's steep foot, and the
    // quietest blocks of the whole picture understate it most), to three and a half times that.
    for (int l = 0; l < kQuietusLevels; ++l)
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[l][band][0] =
                std::min(noise.levels[l][band][0], (band == 0 ? kQuietusDarkBandGrowth : kQuietusBandGrowth) * noise.all[l][0]);
    // Colour texture (leaves, small patches of colours of one brightness) is read as colour
    // noise, and colour has no quiet blocks to fall back on: it is measured on the median
    // block. Luminance's level is the one the picture's texture hides least, so the colour
    // levels are held to what it allows. Noise put into R, G and B alike gives the colour
    // planes as much as luminance at full resolution, and each coarser level's means halve
    // white noise; a sensor's colour noise lies in blotches that coarse levels keep more of,
    // so there colour may reach half of the full-resolution luminance noise whatever the
    // level. Colour stored at half resolution (a JPEG's: means of four pixels, rounded more
    // coarsely than luminance) keeps little of its noise at full resolution, and no detail
    // of its own (the measure holds each coarse level's colour noise to what colour texture
    // does not raise: see quietusLevelsFromBlocks).
    const bool colorAtHalf = noise.colorShare < kQuietusHalfResolutionShare;
    for (int l = 0; l < kQuietusLevels; ++l) {
        if (l == 0 && !colorAtHalf)
            continue;
        const float share = l == 0 ? kQuietusFineColourShare : kQuietusCoarseColourShare;
        for (int band = 0; band < kQuietusBands; ++band)
            for (int k = 1; k < 3; ++k)
                noise.levels[l][band][k] = std::min(noise.levels[l][band][k], share * noise.levels[0][band][0]);
    }
    // The quietest blocks at full resolution are those an encoder rounded the most noise
    // away from, so the level they give is a little short of the picture's at large: the
    // filter works to a little more. That whole level is the noise a pixel carries, an
    // encoder's coarser grain included: the smoothing weighs differences of noisy pixels
    // against it, and what a pixel loses is held to it. The steps that work on the finest
    // detail alone (the plain areas' fine grain, colour led by luminance) and the risk
    // estimate's white share work to no more than the finest band's robust reading, where
    // it is known: above it, they take texture for noise.
    int coarsestMeasured = 0;
    while (coarsestMeasured + 1 < kQuietusLevels && noise.valid[coarsestMeasured + 1])
        ++coarsestMeasured;
    float wholeFine[kQuietusBands][3];
    for (int band = 0; band < kQuietusBands; ++band) {
        noise.levels[0][band][0] *= kQuietusFineNoiseMargin;
        std::copy(noise.levels[0][band], noise.levels[0][band] + 3, wholeFine[band]);
        if (noise.finest > 0) {
            noise.levels[0][band][0] = std::min(noise.levels[0][band][0], noise.finestLevels[band]);
            // The risk estimate's probe is shaped like the noise the file holds: white on
            // the pixel grid only as far as the finest band shows it, the rest of a pixel's
            // noise held over the cells of the half grid (as an encoder leaves it coarser),
            // so that the probe's variance, the noise the estimate weighs against, stays
            // the whole of it.
            const float whole = riskLuma[0][band], fine = std::min(whole, noise.finestLevels[band]);
            if (fine < whole && coarsestMeasured >= 1) {
                const float half = riskLuma[1][band], own = std::max(0.0f, half * half - 0.25f * whole * whole);
                const float halfShaped = std::sqrt(own + whole * whole - fine * fine + 0.25f * fine * fine);
                if (coarsestMeasured >= 2) {
                    const float quarter = riskLuma[2][band], quarterOwn = std::max(0.0f, quarter * quarter - 0.25f * half * half);
                    riskLuma[2][band] = std::sqrt(quarterOwn + 0.25f * halfShaped * halfShaped);
                }
                riskLuma[1][band] = halfShaped;
            }
            riskLuma[0][band] = fine;
        }
    }
    // Faint noise hides among texture: there even a strong setting does only what a weak
    // one does on strong noise, so a photo its camera already cleaned keeps its detail. The
    // noise of the quietest blocks, over all brightness, decides.
    float faint[kQuietusBands];
    const float fineNoise = noise.all[0][0] * 255.0f;
    const float faintShare = std::clamp(fineNoise / kQuietusFullNoise, kQuietusLeastShare, 1.0f);
    std::fill(faint, faint + kQuietusBands, faintShare);
    const float whiteness = quietusFineWhiteness(noise.fineAll, noise.valid[1] ? noise.all[1][0] : 0.0f);
    // Where the measure could confirm only part of the quietest detail as noise, the rest
    // is texture it may not tell from noise: luminance works at less strength there, down to
    // kQuietusLeastConfirmedShare of it when half or less was confirmed.
    const float lumaWork = lumaStrength
        * std::clamp((noise.confirmed - kQuietusUnconfirmed) / (kQuietusConfirmed - kQuietusUnconfirmed), kQuietusLeastConfirmedShare, 1.0f);
    const float lumaFilter = std::min(lumaWork, quietusMostLuma(whiteness, colorAtHalf, fineNoise) / faintShare);
    // Texture is mostly in luminance, so where the colour planes carry noise of their own,
    // as sensors leave it (as much diagonal detail as along the axes), luminance looking
    // noisier than colour is taken to be texture and the colour planes' level stands for
    // both. Colour whose noise an encoder or a camera took away (a JPEG keeps colour at half
    // resolution and rounds most of its noise off) says nothing of luminance's noise: then
    // each plane is measured on its own.
    const float colorLevel = 0.5f * (noise.all[0][1] + noise.all[0][2]);
    const bool colorIsReference = noise.colorShare >= kQuietusWhiteShare && colorLevel >= kQuietusColorReference * noise.all[0][0];
    int coarsest = kQuietusLevels - 1;
    while (coarsest > 0 && !(noise.valid[coarsest] && pyramid.level[coarsest].W >= 4 && pyramid.level[coarsest].H >= 4))
        --coarsest;
    // The samples each coarse level must get right, from the finest down: those whose change
    // the next finer level takes in where it is read (quietusAddChange takes a pixel's from
    // the two nearest samples each way), the plain areas' pass over them (`flat`), the
    // bilateral filter over what that pass reads (`smooth`), and the level itself, with the
    // coarser change in it, over what those two read (`read`). The rest of a tile's margin
    // only carries what a coarser level needs.
    auto halfDown = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    QuietusRegion read[kQuietusLevels], flat[kQuietusLevels], smooth[kQuietusLevels];
    read[0] = quietusGrown(region, quietusFineReadReach(r));
    for (int l = 1; l <= coarsest; ++l) {
        const int sx = l == 1 ? ox : 0, sy = l == 1 ? oy : 0;
        const QuietusRegion& finer = read[l - 1];
        flat[l] = { halfDown(finer.x0 - sx) - 2, halfDown(finer.x1 - 1 - sx) + 3, halfDown(finer.y0 - sy) - 2,
                    halfDown(finer.y1 - 1 - sy) + 3 };
        smooth[l] = quietusGrown(flat[l], quietusFlatRadius(r, l));
        read[l] = quietusGrown(smooth[l], std::max(quietusLevelRadius(r, l), kQuietusFlatRadius) + 1);
    }
    // From here on, full resolution's regions in its planes' pixels, and the coarse grids'
    // start there.
    const int fx = fineArea.x0, fy = fineArea.y0, fox = ox - fx, foy = oy - fy;
    const int FW = pyramid.level[0].W, FH = pyramid.level[0].H;
    auto toFine = [&](QuietusRegion a) { return QuietusRegion { a.x0 - fx, a.x1 - fx, a.y0 - fy, a.y1 - fy }; };
    region = toFine(region);
    kept = toFine(kept);
    read[0] = toFine(read[0]);
    const QuietusLevels fineLevels(noise.levels[0], colorIsReference, faint);
    const QuietusLevels wholeLevels(wholeFine, colorIsReference, faint); // the whole level (above)
    // The whole filter over a pyramid, from the coarsest level up, each level's change brought
    // to the next finer one: `first` receives the first pass's full-resolution planes and,
    // with the frequency pass, `second` its luminance. The pyramid's planes are used up (the
    // coarse levels' storage given back); `before[1]` keeps the half level as it was.
    // The coarse levels are smoothed into `coarse`, where each level's change is then taken
    // in place, for the next finer level to take in before it is smoothed; the unsmoothed
    // planes kept in `before` guide it there.
    // With a probe, the full-resolution planes are the tile's with the probe added, made only
    // once the coarse levels are done.
    auto passes = [&](QuietusPyramid& pyr, QuietusPlanes& first, QuietusFloats& second, const QuietusProbeShape* probe) {
        if (coarsest > 0)
            lent.lend(coarse.data, pyr.level[1].data.size());
        for (int l = coarsest; l >= 0; --l) {
            QuietusPlanes& level = pyr.level[l];
            if (l == 0 && probe) {
                lent.lend(level.data, 3 * fineSize);
                quietusBuildProbedFine(tile, fineArea, *probe, kQuietusProbeStep, level);
            }
            QuietusPlanes& smoothed = l > 0 ? coarse : first;
            const QuietusLevels levels(noise.levels[l], colorIsReference, faint);
            // The unsmoothed planes, whose luminance guides the change brought from the
            // coarser level and against which this level's change is taken (at full
            // resolution, only luminance is needed).
            const float* guide = level.plane(0);
            if (l > 0) {
                lent.lend(before[l].data, level.data.size());
                before[l].W = level.W;
                before[l].H = level.H;
                std::copy(level.data.begin(), level.data.end(), before[l].data.begin());
                guide = before[l].plane(0);
            } else if (l < coarsest) {
                lent.lend(fineGuide, level.size());
                std::copy(level.plane(0), level.plane(0) + level.size(), fineGuide.begin());
                guide = fineGuide.data();
            }
            if (l < coarsest) {
                quietusAddChange(level, guide, coarse, before[l + 1].plane(0), l == 0 ? fox : 0, l == 0 ? foy : 0,
                                 l == 0 ? wholeLevels : levels, read[l]);
                // The coarser level's planes are done with (the first run's half level kept).
                if (l + 1 > 1 || probe)
                    lent.giveBack(before[l + 1].data);
            }
            if (l == 0) {
                lent.giveBack(coarse.data);
                lent.lend(first.data, level.data.size());
            }
            const bool colorHere = colorStrength > 0 && (l > 0 || !colorAtHalf);
            const QuietusRegion here = l == 0 ? region : smooth[l];
            // Coarse levels weigh what they took away pixel by pixel: their samples are already
            // means, and a box would let texture beside noise through with it. Before the
            // frequency pass, full resolution's patches search beyond one pixel only where the
            // noise is strong (kQuietusWideSearchNoise).
            if (lumaStrength > 0 || colorHere)
                quietusSmooth(level, smoothed, here, quietusLevelRadius(r, l), l == 0 ? r : 0, l == 0 ? wholeLevels : levels,
                              (l == 0 ? kQuietusFineLuma : quietusCoarseLuma(frequencyAmount)) * lumaFilter, colorHere ? colorStrength : 0.0f,
                              l == 0 ? r : 0, frequencyAmount > 0 ? kQuietusWideSearchNoise / 255.0f : 0.0f);
            else
                smoothed = level;
            if (l == 0) {
                // Plain areas' fine grain over a wider window.
                // Its scratch in the level's colour planes, which the smoothing was the last to read.
                if (lumaStrength > 0) {
                    float* const room[2] = { level.plane(1), level.plane(2) };
                    quietusFlatLuma(smoothed, level.plane(0), region, (3 * r + 1) / 2, quietusFineFlatReach(r), levels,
                                    std::min(1.0f, lumaWork), room);
                }
                // The level is done with, unless its luminance guides what follows.
                if (guide != level.plane(0))
                    lent.giveBack(level.data);
                // Colour led by the smoothed luminance, over what the full-resolution filter
                // left valid.
                if (colorStrength > 0)
                    quietusGuideColour(smoothed, quietusGrown(region, -r), quietusGuideRadius(r), fineLevels,
                                       std::min(1.0f, colorStrength));
                // Never more taken away than the measured noise: around each pixel, what
                // luminance lost over a small window is held to the noise's own spread there (a
                // filter that took only noise away took that much); beyond it, the rest is
                // texture, and it is given back.
                if (lumaStrength > 0) {
                    quietusHoldToNoise(smoothed.plane(0), guide, FW, FH, region, kQuietusHoldRadius, wholeLevels);
                    if (frequencyAmount > 0) {
                        lent.lend(second, smoothed.size());
                        std::copy(smoothed.plane(0), smoothed.plane(0) + smoothed.size(), second.begin());
                        quietusFrequencyPass(second.data(), guide, FW, FH, region, quietusGrown(kept, quietusRiskRadius(r)), fox, foy,
                                             wholeLevels, quietusFrequencyNoise(whiteness, colorAtHalf, fineNoise), frequencyAmount);
                    }
                }
                break;
            }
            // Plain areas over a wider window: colour and luminance on both coarse levels,
            // luminance at less strength on the quarter level.
            quietusFlatAreas(smoothed, level.plane(0), flat[l], quietusFlatRadius(r, l), levels, colorHere ? colorStrength : 0.0f,
                             std::min(1.0f, (l == 1 ? 1.0f : kQuietusQuarterFlatLuma) * lumaWork));
            // This level's change, in place of its smoothed planes.
            for (size_t i = 0; i < smoothed.data.size(); ++i)
                smoothed.data[i] = smoothed.data[i] - before[l].data[i];
            lent.giveBack(level.data);
        }
        lent.giveBack(fineGuide);
    };
    passes(pyramid, first, second, nullptr);
    lent.giveBack(pyramid.level[0].data);
    // The same again on the picture plus a small perturbation shaped like the measured noise,
    // for the risk estimate's divergence, over the full-resolution planes; the pyramid's
    // planes are used again for it, its half level the one the first run kept. The probe, and
    // the noise the estimate weighs against, are of the estimate's own luminance levels
    // (quietusRiskLuma) and the filter's colour levels.
    float riskLevels[kQuietusLevels][kQuietusBands][3];
    for (int l = 0; l < kQuietusLevels; ++l)
        for (int band = 0; band < kQuietusBands; ++band) {
            riskLevels[l][band][0] = riskLuma[l][band];
            riskLevels[l][band][1] = noise.levels[l][band][1];
            riskLevels[l][band][2] = noise.levels[l][band][2];
        }
    const QuietusLevels probeLevels[kQuietusLevels] = { QuietusLevels(riskLevels[0], colorIsReference, faint),
                                                        QuietusLevels(riskLevels[1], colorIsReference, faint),
                                                        QuietusLevels(riskLevels[2], colorIsReference, faint) };
    const long long gx = quietusGridPixel(g.u0, g.du), gy = quietusGridPixel(g.v0, g.dv);
    QuietusRiskInput risk;
    risk.probe = QuietusProbeShape(probeLevels, coarsest + 1, gx, gy).movedBy(fx, fy);
    pyramid.ox = fox;
    pyramid.oy = foy;
    if (coarsest >= 1) {
        lent.giveBack(pyramid.level[1].data);
        std::swap(pyramid.level[1], before[1]);
    }
    lent.lend(pyramid.level[2].data, pyramid.level[1].data.size() / 4);
    quietusProbeHalf(tile, fineArea, risk.probe, kQuietusProbeStep, pyramid);
    passes(pyramid, probedFirst, probedSecond, &risk.probe);
    lent.giveBack(before[1].data);
    lent.giveBack(pyramid.level[1].data);
    lent.giveBack(pyramid.level[2].data);
    // The noisy planes again, in place of the used-up ones.
    QuietusPlanes& noisy = pyramid.level[0];
    lent.lend(noisy.data, 3 * fineSize);
    quietusBuildFine(tile, fineArea, noisy);
    risk.noisy = &noisy;
    risk.first = &first;
    risk.firstProbed = &probedFirst;
    if (frequencyAmount > 0 && lumaStrength > 0) {
        risk.second = second.data();
        risk.secondProbed = probedSecond.data();
    }
    risk.epsilon = kQuietusProbeStep;
    risk.luma = lumaStrength > 0;
    risk.colour = colorStrength > 0;
    QuietusPlanes& result = first;
    quietusRiskBlend(result, risk, kept, quietusRiskRadius(r));
    if (colorStrength > 0)
        quietusShadowColour(result, kept, region, quietusShadowRadius(r), shadowNoise, std::min(1.0f, colorStrength));
    const float* oY = result.plane(0);
    const float* o1 = result.plane(1);
    const float* o2 = result.plane(2);
    // Only the region the render keeps changes.
    for (int y = std::max(0, kept.y0); y < std::min(FH, kept.y1); ++y) {
        float* row = tile.row(y + fy);
        for (int x = std::max(0, kept.x0); x < std::min(FW, kept.x1); ++x) {
            const size_t i = static_cast<size_t>(y) * FW + x;
            float R, G, B;
            quietusToRgb(oY[i], o1[i], o2[i], R, G, B);
            float* p = row + (x + fx) * 4;
            p[0] = std::max(0.0f, quietusDecode(R));
            p[1] = std::max(0.0f, quietusDecode(G));
            p[2] = std::max(0.0f, quietusDecode(B));
        }
    }
}
bool quietusNeutral(const EffectSettings& s) { return s.value("DullParameter", 50) <= 0; }

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS

#if !defined(SOLVANE_NOISE_REDUCTION_WIDE)
// Where the copy built for AVX2 and fused multiply-add is there (VXNoiseReductionWide.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SOLVANE_NOISE_REDUCTION_WIDE_BUILT 1
namespace vxcore::noisereduction::wide {
void quietus(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g);
}
#endif

namespace vxcore {

namespace {
std::optional<bool>& wideUnitsChoice()
{
    static std::optional<bool> choice;
    return choice;
}
} // namespace

bool noiseReductionUsesWideUnits()
{
#if defined(SOLVANE_NOISE_REDUCTION_WIDE_BUILT)
    static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return present && wideUnitsChoice().value_or(true);
#else
    return false;
#endif
}

void setNoiseReductionWideUnitsForTesting(std::optional<bool> use)
{
    wideUnitsChoice() = use;
}

void noiseReduction(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
#if defined(SOLVANE_NOISE_REDUCTION_WIDE_BUILT)
    if (noiseReductionUsesWideUnits()) {
        noisereduction::wide::quietus(s, tile, g);
        return;
    }
#endif
    noisereduction::plain::quietus(s, tile, g);
}

int noiseReductionMargin(const EffectSettings& s, double scale) { return noisereduction::plain::quietusMargin(s, scale); }

bool noiseReductionNeutral(const EffectSettings& s) { return noisereduction::plain::quietusNeutral(s); }

void noiseReductionMeasure(EffectSettings& s, const PixelBuffer* samples, const TileGeometry* geometry, size_t count)
{
    noisereduction::plain::quietusMeasure(s, samples, geometry, count);
}

float noiseReductionMeasuredFineNoise(const EffectSettings& s)
{
    noisereduction::plain::QuietusNoise noise;
    const auto* measured = s.list(noisereduction::plain::kQuietusMeasured);
    return measured && noise.fromList(*measured) ? noise.all[0][0] : -1.0f;
}

} // namespace vxcore
#endif
