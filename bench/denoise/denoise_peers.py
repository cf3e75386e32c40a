#!/usr/bin/python3
"""Our noise reduction beside peer denoisers, on the same noisy JPEGs in the same run.

Photographs, each reduced to at most 768 x 512: from the test data a plain sky, leaf veins,
bark and snow, stones under clouds, autumn trees, two small park photos (halved; their
gravel and foliage still read to a blind estimate as more noise than the lightest put in),
and what hides noise
among texture or darkness: a forest, a field of grass, grass in shade, bark and needles in
shade (each darkened in linear light, as an underexposed frame is), a dusk scene with lamps,
and skin; and finely textured pictures stored without loss in Debian's packages (installed
by tools/bootstrap --bench): a field of grass (scikit-image's), flowers among leaves,
a field of tulips, and a rock with moss over water (libjxl's test data), the flowers also
darkened. A third of the photos (HELD_OUT) are kept out of tuning: every table is printed
for the tuned photos and for the held-out ones apart.
Each gets noise in its encoded values:
Gaussian of sigma 5, 10 and 20 (of 255), and ISO-like noise (Poisson in linear light with
a Gaussian floor, stronger in the shadows, as a sensor leaves it). Each is saved as a JPEG
of quality 85 and of 95 (--quality) with 4:2:0 colour, as cameras and phones write it, and
that file is what every method gets: ours (each preset of the denoise tool, through
bench/denoise's denoise_apply, the engine's full-size render), non-local means and total
variation of scikit-image and OpenCV's fast non-local means. Each peer runs twice. Told
the noise, it gets its best parameter out of four per noise level (the tuned photos' mean
PSNR decides): an upper reference, as our tool is never told the noise. Blind, as our tool
must work, it reads the noise from the picture (scikit-image's estimate_sigma, the median
absolute deviation of the finest wavelet band) and works at one strength for every noise
level and quality (BLIND_STRENGTH, chosen on the tuned photos with --choose-blind).

Prints, per JPEG quality, one table per set: mean PSNR (dB) and SSIM against the clean
picture, the colour-difference error (RMS of BT.601 Cb and Cr against the clean picture,
8-bit steps), the PSNR of the plain sky (the sky photo's flat pixels) and the block grid
(see grid()). A first row scores the clean photos saved as the same JPEG: the colour the
encoder leaves, below which no method of the decoded file is likely to get; a second table
gives, per method and noise, the share of the colour error above that floor that the
method took away. With --per-photo, each photo's PSNR / SSIM / colour-difference error per
method, where a gain on average may hide a loss, and what a blind estimate reads from each
clean photo. Then the goals (see judge()), judged on each photo and each set, and the
24-megapixel timing: every method on the same 6000 x 4000 noisy JPEG (sigma 10), each in a
process of its own: the wall time of its work (ours: the full-size render; a peer: its
call), the CPU seconds it spent (all its threads) and the process's peak resident memory
(reading the file included; ours up to the end of the render, as a peer writes no file,
with its PNG write beside it).
With --repeat, that many rounds of every method in turn, and the medians (the wall times'
range beside them), then ours against OpenCV's.

Exits with 1 when a goal is missed: on any photo, noise level and quality, a preset below
the noisy input in PSNR or SSIM, or, on a photo whose clean picture a blind estimate reads
at half the noise put in or more (its texture looks like noise, and every blind method
falls below the input there), a preset losing more than the best blind peer loses on the
same file (PEER_SLACK); a preset more than 0.1 dB below the one before, Maximum less than
0.1 dB above High (sigma 10 and up, ISO-like; these two not on the photos whose texture looks
like noise, where they are printed as not judged), a block grid above 1.1 and above the noisy
JPEG's own; on either set's means at a noise level and quality, Maximum not ahead of every
blind peer in PSNR and SSIM, or Maximum taking away less than half the colour error above
the floor (sigma 10, sigma 20, ISO-like); at 24 MP, ours above a quarter of OpenCV's CPU
seconds or wall time, or above 250 MB through the render.

    denoise_peers.py BUILD_DIR [--no-24mp] [--ours-only] [--cores 0-2] [--per-photo] [--quality 85,95]
                               [--only-24mp] [--repeat 3] [--tuned-only] [--photos sky,leaf]
                               [--choose-blind] [--jobs 4]
    denoise_peers.py --own-noise

With --own-noise, only the noise each clean photo carries of its own (luminance, of 255): a
clean picture noisier than the lightest noise put in would count part of what a method
rightly takes away as loss.

BUILD_DIR holds bench/denoise/denoise_apply. --cores runs every method on those cores
(taskset), so all see the same machine; --jobs runs that many peer calls at once, each on
one thread. denoise_quality calls --blind-peers for the blind peers' results on its files.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "testdata", "photos"))

TESTDATA_DEB_SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
TESTDATA_DEB_JXL = "/usr/share/libjxl-testdata"

# (file, reduce by, crop left, crop top, exposure moved by in stops, label) -> a crop of at
# most 768 x 512 of the reduced picture. A file without a folder is one of the test data.
PHOTOS = [
    ("HMD_Nokia_8.3_5G.jpg", 2, 900, 150, 0, "sky"),  # plain sky over a harbour
    ("jolla.jpg", 2, 430, 350, 0, "leaf"),  # leaf veins
    ("Reconyx_HC500_Hyperfire.jpg", 2, 128, 60, 0, "bark+snow"),  # bark, needles, snow
    ("exiv2-bug1199.webp", 1, 216, 150, 0, "stones"),  # stones under clouds
    ("olympus-c960.jpg", 1, 0, 0, 0, "autumn"),  # sky, mountain, autumn trees
    ("Reconyx_HC500_Hyperfire.jpg", 1, 300, 60, -1.5, "dark forest"),  # trunks, needles, snow in shade, darkened
    ("exiv2-bug1199.webp", 1, 0, 450, -2.0, "dark grass"),  # a field of grass, darkened
    ("nikon-e950.jpg", 1, 0, 0, -1.0, "grass shade"),  # grass, dark metal, darkened
    ("Reconyx_HC500_Hyperfire.jpg", 2, 0, 20, -1.5, "needles shade"),  # trunks and needles, darkened
    ("canon_hdr_YES.jpg", 2, 128, 100, -1.0, "dusk lamps"),  # lamps at dusk
    ("sony-d700.jpg", 1, 0, 0, 0, "skin"),  # faces and hands indoors
    ("DSCN0010.jpg", 2, 0, 0, 0, "park 10"),  # a park, halved
    ("DSCN0021.jpg", 2, 0, 0, 0, "park 21"),  # a park, halved
    (TESTDATA_DEB_SKIMAGE + "/grass.png", 1, 0, 0, 0, "grass"),  # a field of grass, seen from above (grey), lossless
    (TESTDATA_DEB_JXL + "/jxl/flower/flower.png", 2, 300, 100, 0, "flowers"),  # flowers and leaves, lossless, halved
    (TESTDATA_DEB_JXL + "/external/wesaturate/500px/tmshre_riaphotographs_srgb8.png", 1, 0, 0, 0, "tulips"),  # a field of tulips, lossless
    (TESTDATA_DEB_JXL + "/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png", 1, 0, 0, 0, "rock+water"),  # rock, moss, water, lossless
    (TESTDATA_DEB_JXL + "/jxl/flower/flower.png", 2, 0, 244, -1.5, "dark flowers"),  # flowers and leaves, darkened
]
# Kept out of tuning, reported apart: a third of the photos.
HELD_OUT = {"stones", "grass shade", "needles shade", "park 21", "rock+water", "dark flowers"}
SKY = "sky"
CROP_W, CROP_H = 768, 512
NOISES = ["5", "10", "20", "ISO"]
PRESETS = ["Low", "Medium", "High", "Maximum"]


def load_clean(name, reduce, left, top, stops):
    path = name if os.path.isabs(name) else os.path.join(TESTDATA, name)
    if not os.path.exists(path):
        sys.exit("denoise_peers: %s is missing (tools/bootstrap --bench installs it)" % path)
    im = Image.open(path).convert("RGB")
    a = np.asarray(im, dtype=np.float64)
    if reduce > 1:
        h, w = a.shape[0] // reduce * reduce, a.shape[1] // reduce * reduce
        a = a[:h, :w].reshape(h // reduce, reduce, w // reduce, reduce, 3).mean(axis=(1, 3))
    a = a[top:top + CROP_H, left:left + CROP_W]
    a = np.clip(np.round(a), 0, 255)
    if stops:
        a = linear_to_srgb(srgb_to_linear(a / 255.0) * 2.0 ** stops) * 255.0
    # Even sides, so that 4:2:0 colour covers the picture whole.
    a = a[:a.shape[0] // 2 * 2, :a.shape[1] // 2 * 2]
    return np.clip(np.round(a), 0, 255).astype(np.uint8)


def own_noise(pixels):
    """The noise a clean picture carries of its own, in luminance (of 255), from band-pass
    kurtosis: a photo's 8 x 8 DCT bands share one kurtosis, and Gaussian noise of variance s2
    in a band of variance v brings its excess kurtosis down by ((v - s2) / v)^2. The s2 that
    best reconciles the bands' kurtosis says how much of their detail is noise-like."""
    y = pixels.astype(np.float64) @ np.array([0.299, 0.587, 0.114])
    n = 8
    k = np.arange(n)
    dct = np.sqrt(2.0 / n) * np.cos(np.pi * (2 * k[None, :] + 1) * k[:, None] / (2 * n))
    dct[0] /= np.sqrt(2.0)
    h, w = y.shape[0] // n * n, y.shape[1] // n * n
    blocks = y[:h, :w].reshape(h // n, n, w // n, n).transpose(0, 2, 1, 3)
    bands = np.einsum("ij,abjk,lk->abil", dct, blocks, dct).reshape(-1, n * n)[:, 1:]
    bands = bands - bands.mean(axis=0)
    var = bands.var(axis=0)
    excess = np.maximum((bands ** 4).mean(axis=0) / var ** 2 - 3, 0)
    best = (np.inf, 0.0)
    for s2 in np.linspace(0, var.min() * 0.999, 400):
        kept = (var - s2) / var
        photo = np.median(excess / kept ** 2)
        err = np.abs(np.sqrt(excess) - np.sqrt(photo) * kept).sum()
        best = min(best, (err, s2))
    return np.sqrt(best[1])


def srgb_to_linear(e):
    return np.where(e <= 0.04045, e / 12.92, ((e + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


def add_noise(clean, noise, seed):
    rng = np.random.default_rng(seed)
    x = clean.astype(np.float64)
    if noise == "ISO":
        # 400 photo-electrons at white, read noise 1.5 % of white: like a small sensor at a
        # high ISO speed.
        full = 400.0
        lin = srgb_to_linear(x / 255.0)
        shot = rng.poisson(lin * full) / full
        lin = shot + rng.normal(0.0, 0.015, lin.shape)
        y = linear_to_srgb(lin) * 255.0
    else:
        y = x + rng.normal(0.0, float(noise), x.shape)
    return np.clip(np.round(y), 0, 255).astype(np.uint8)


JPEG_QUALITY = 85


def save_jpeg(pixels, path):
    Image.fromarray(pixels).save(path, quality=JPEG_QUALITY, subsampling=2)


def read(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.uint8)


def psnr(a, b, mask=None):
    d = (a.astype(np.float64) - b.astype(np.float64)) ** 2
    mse = d[mask].mean() if mask is not None else d.mean()
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def ssim(a, b):
    from skimage.metrics import structural_similarity
    return structural_similarity(a, b, channel_axis=2, data_range=255)


def chroma_error(a, b):
    def cbcr(x):
        x = x.astype(np.float64)
        r, g, bl = x[..., 0], x[..., 1], x[..., 2]
        return (-0.168736 * r - 0.331264 * g + 0.5 * bl, 0.5 * r - 0.418688 * g - 0.081312 * bl)
    (ca, ra), (cb, rb) = cbcr(a), cbcr(b)
    return float(np.sqrt(0.5 * (((ca - cb) ** 2).mean() + ((ra - rb) ** 2).mean())))


def flat_mask(clean):
    """Pixels whose 9 x 9 neighbourhood of the clean picture varies by under 2 steps."""
    from scipy.ndimage import uniform_filter
    y = clean.astype(np.float64).mean(axis=2)
    m = uniform_filter(y, 9)
    v = uniform_filter(y * y, 9) - m * m
    return np.sqrt(np.maximum(v, 0)) < 2.0


# The peers: each a function of the noisy picture (uint8) and a parameter, with the four
# parameters tried per noise level, from the noise it was given (sigma of 255).
def peer_nlm(img, k, sigma):
    from skimage.restoration import denoise_nl_means
    f = img.astype(np.float64) / 255.0
    s = sigma / 255.0
    out = denoise_nl_means(f, h=k * s, sigma=s, fast_mode=True, patch_size=5, patch_distance=6, channel_axis=-1)
    return np.clip(np.round(out * 255), 0, 255).astype(np.uint8)


def peer_tv(img, k, sigma):
    from skimage.restoration import denoise_tv_chambolle
    f = img.astype(np.float64) / 255.0
    out = denoise_tv_chambolle(f, weight=k * sigma / 255.0, channel_axis=-1)
    return np.clip(np.round(out * 255), 0, 255).astype(np.uint8)


def peer_cv(img, k, sigma):
    import cv2
    bgr = np.ascontiguousarray(img[..., ::-1])
    out = cv2.fastNlMeansDenoisingColored(bgr, None, k * sigma, k * sigma, 7, 21)
    return out[..., ::-1]


PEERS = [
    ("non-local means (scikit-image)", peer_nlm, [0.1, 0.15, 0.3, 0.5]),
    ("total variation (scikit-image)", peer_tv, [0.2, 0.3, 0.45, 0.7]),
    ("OpenCV fast non-local means", peer_cv, [0.2, 0.3, 0.45, 0.7]),
]
OPENCV = PEERS[2][0]
# The noise each peer is told of: sigma, or for ISO-like noise what it is at mid-grey.
TOLD = {"5": 5.0, "10": 10.0, "20": 20.0, "ISO": 12.0}
# Each peer runs twice: told the noise (an upper reference: our tool is never told it) and
# blind, reading it from the picture as our tool must. A blind peer's strength is one for
# every noise level and quality, the best of BLIND_PARAMS on the tuned photos' mean PSNR
# over all noise levels at qualities 85 and 95 (denoise_peers.py --choose-blind sweeps
# them; BLIND_STRENGTH holds what it chose).
TOLD_SUFFIX, BLIND_SUFFIX = ", told σ", ", blind"
BLIND_PARAMS = [0.5, 0.8, 1.2, 1.8]
BLIND_STRENGTH = {PEERS[0][0]: 1.2, PEERS[1][0]: 0.8, PEERS[2][0]: 0.8}


def blind_sigma(pixels):
    """The noise (of 255) a blind method reads from a picture: scikit-image's wavelet estimate
    (the median absolute deviation of the finest diagonal band), averaged over R, G and B."""
    from skimage.restoration import estimate_sigma
    return float(estimate_sigma(pixels.astype(np.float64), channel_axis=-1, average_sigmas=True))
CLEAN_JPEG = "clean photo, same JPEG (no noise)"


def taskset(cores):
    return ["taskset", "-c", cores] if cores else []


def run_ours(build, preset, pairs, cores):
    exe = os.path.join(build, "bench", "denoise", "denoise_apply")
    args = taskset(cores) + [exe, preset]
    for src, dst in pairs:
        args += [src, dst]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def grid(out, clean):
    """The block grid a method leaves: over the error against the clean picture (luminance),
    the mean step between neighbouring columns (rows) across the lines every 4 pixels, where
    blocks of 8 stepping by 4 meet, against the mean step elsewhere; about 1 with no grid.
    The lines fall in two sets, every 8 pixels from column (row) 0 and from 4. Several clean
    pictures are cut from camera JPEGs and carry their source's own 8 x 8 block edges on one
    of the sets; a method that smooths those edges away shows them in its error, a grid that
    is the clean picture's and not the method's. A set on which the clean picture's own mean
    step is more than MOST_GRID times its mean step elsewhere is left out: a grid of blocks
    stepping by 4 shows on the other set as much."""
    c = clean.astype(np.float64).mean(axis=2)
    d = out.astype(np.float64).mean(axis=2) - c
    ratios = []
    for steps, own in ((np.abs(np.diff(d, axis=1)), np.abs(np.diff(c, axis=1))),
                       (np.abs(np.diff(d, axis=0)).T, np.abs(np.diff(c, axis=0)).T)):
        # steps[:, i] lies between columns i and i + 1: across a line when i + 1 is a multiple
        # of 4, of the set (i + 1) % 8 // 4.
        line = np.arange(steps.shape[1]) + 1
        on = line % 4 == 0
        kept = np.zeros_like(on)
        own_elsewhere = own[:, ~on].mean()
        for s in (0, 1):
            lines = on & (line % 8 // 4 == s)
            if lines.any() and not (own_elsewhere > 0 and own[:, lines].mean() / own_elsewhere > MOST_GRID):
                kept |= lines
        elsewhere = steps[:, ~on].mean()
        if elsewhere > 0 and kept.any():
            ratios.append(steps[:, kept].mean() / elsewhere)
    return float(np.mean(ratios)) if ratios else 1.0


def measure(out, clean, mask):
    return (psnr(out, clean), ssim(out, clean), chroma_error(out, clean), psnr(out, clean, mask) if mask is not None else None,
            grid(out, clean))


def peer_scores(job):
    """One peer on one file at each of its parameters (told the noise, or blind), scored:
    a job for a worker process."""
    fn, path, clean, sky, params, told = job
    img = read(path)
    sigma = told if told is not None else blind_sigma(img)
    return [measure(fn(img, k, sigma), clean, sky) for k in params]


def run_jobs(jobs, workers):
    if workers <= 1:
        return [peer_scores(job) for job in jobs]
    import multiprocessing
    with multiprocessing.get_context("fork").Pool(workers, initializer=one_thread) as pool:
        return pool.map(peer_scores, jobs, chunksize=1)


def one_thread():
    import cv2
    cv2.setNumThreads(1)


def quality(build, folder, cores, photos, peers=True, choose_blind=False, jobs=1):
    rows = {}  # (noise, method) -> list of per-photo measures, in the order of `photos`
    cleans = {}
    for name, reduce, left, top, stops, label in photos:
        cleans[label] = load_clean(name, reduce, left, top, stops)
    sky = flat_mask(cleans[SKY]) if SKY in cleans else None
    # What a blind estimate reads from each clean photo: where it reads half the noise put
    # in or more, the photo's own texture looks like noise (see judge()).
    rows[("clean", "blind sigma")] = [blind_sigma(cleans[label]) for *_, label in photos]

    def scored(picture, label):
        """A picture's measures against the clean photo it came from."""
        return measure(picture, cleans[label], sky if label == SKY else None)

    # The clean photos through the same encoder: what the file could hold without the noise,
    # the floor under the colour error of anything that only sees the decoded file.
    floor = []
    for i, (*_, name) in enumerate(photos):
        path = os.path.join(folder, "%d-clean.jpg" % i)
        save_jpeg(cleans[name], path)
        floor.append(scored(read(path), name))
    # A peer's parameter is chosen on the tuned photos' mean (all photos when none is tuned).
    tuned = [i for i, (*_, name) in enumerate(photos) if name not in HELD_OUT] or list(range(len(photos)))
    for noise in NOISES:
        files = []
        for i, (*_, name) in enumerate(photos):
            path = os.path.join(folder, "%d-%s.jpg" % (i, noise))
            save_jpeg(add_noise(cleans[name], noise, 100 + PHOTOS.index(photos[i])), path)
            files.append((name, path))
        rows[(noise, CLEAN_JPEG)] = floor
        for name, path in files:
            rows.setdefault((noise, "noisy JPEG"), []).append(scored(read(path), name))
        for preset in PRESETS:
            pairs = [(path, path[:-4] + "-" + preset + ".png") for _, path in files]
            run_ours(build, preset, pairs, cores)
            for (name, _), (_, out) in zip(files, pairs):
                rows.setdefault((noise, "ours, " + preset), []).append(scored(read(out), name))
        for label, fn, params in (PEERS if peers else []):
            for told in (True, False):
                tried = params if told else (BLIND_PARAMS if choose_blind else [BLIND_STRENGTH[label]])
                results = run_jobs([(fn, path, cleans[name], sky if name == SKY else None, tried, TOLD[noise] if told else None)
                                    for name, path in files], jobs)
                by_param = {k: [r[j] for r in results] for j, k in enumerate(tried)}
                if told:
                    best = max(tried, key=lambda k: np.mean([by_param[k][i][0] for i in tuned]))
                    rows[(noise, label + TOLD_SUFFIX)] = by_param[best]
                    rows[(noise, label + TOLD_SUFFIX + " param")] = best
                else:
                    for k in tried:
                        rows[(noise, label + BLIND_SUFFIX + " at %g" % k)] = by_param[k]
        print("noise %s done" % noise, file=sys.stderr, flush=True)
    return rows


def settle_blind(runs, photos):
    """Each blind peer's one strength for every noise level and quality (runs: the rows of
    each JPEG quality): the best on the tuned photos' mean PSNR. Prints the strengths tried."""
    tuned = [i for i, (*_, name) in enumerate(photos) if name not in HELD_OUT] or list(range(len(photos)))
    for label, _, _ in PEERS:
        blind = label + BLIND_SUFFIX
        tried = sorted({float(key[1][len(blind) + 4:]) for rows in runs for key in rows
                        if isinstance(key[1], str) and key[1].startswith(blind + " at ")})
        if not tried:
            continue
        mean = {k: np.mean([rows[(n, blind + " at %g" % k)][i][0] for rows in runs for n in NOISES for i in tuned]) for k in tried}
        best = max(tried, key=lambda k: mean[k])
        if len(tried) > 1:
            print("%s: strength %s, tuned photos' mean PSNR %s; best %g%s" % (
                blind, ", ".join("%g" % k for k in tried), ", ".join("%.3f" % mean[k] for k in tried), best,
                "" if best == BLIND_STRENGTH[label] else " (BLIND_STRENGTH holds %g)" % BLIND_STRENGTH[label]))
        for rows in runs:
            for n in NOISES:
                rows[(n, blind)] = rows[(n, blind + " at %g" % best)]
                for k in tried:
                    del rows[(n, blind + " at %g" % k)]
                rows[(n, blind + " param")] = best


def noise_name(n):
    return "σ %s" % n if n != "ISO" else "ISO-like"


def peers_of(rows, suffix):
    return [label + suffix for label, _, _ in PEERS if (NOISES[0], label + suffix) in rows]


def methods_of(rows):
    return [CLEAN_JPEG, "noisy JPEG"] + ["ours, " + p for p in PRESETS] + peers_of(rows, BLIND_SUFFIX) + peers_of(rows, TOLD_SUFFIX)


def colour_share(rows, m, n, which):
    """The mean share of the colour error above the clean JPEG's floor that method m took away."""
    shares = []
    for i in which:
        x, noisy, floor = rows[(n, m)][i], rows[(n, "noisy JPEG")][i], rows[(n, CLEAN_JPEG)][i]
        above = noisy[2] - floor[2]
        if above > 0.05:
            shares.append((noisy[2] - x[2]) / above)
    return float(np.mean(shares)) if shares else None


def table(rows, photos, which, title):
    print("%s (%d photos: %s):" % (title, len(which), ", ".join(photos[i][5] for i in which)))
    print("| method | " + " | ".join("%s PSNR / SSIM / CbCr / sky / grid" % noise_name(n) for n in NOISES) + " |")
    print("|---|" + "---|" * len(NOISES))
    for m in methods_of(rows):
        cells = []
        for n in NOISES:
            r = [rows[(n, m)][i] for i in which]
            sky = [x[3] for x in r if x[3] is not None]
            cells.append("%.2f / %.3f / %.2f / %s / %.2f" % (np.mean([x[0] for x in r]), np.mean([x[1] for x in r]),
                                                              np.mean([x[2] for x in r]), "%.1f" % np.mean(sky) if sky else "-",
                                                              np.mean([x[4] for x in r])))
        print("| %s | %s |" % (m, " | ".join(cells)))
    print()
    print("Colour error taken away, of what lies above the clean JPEG's floor (per photo, then the mean):")
    print("| method | " + " | ".join(noise_name(n) for n in NOISES) + " |")
    print("|---|" + "---|" * len(NOISES))
    for m in methods_of(rows)[2:]:
        cells = []
        for n in NOISES:
            share = colour_share(rows, m, n, which)
            cells.append("%.0f %%" % (100 * share) if share is not None else "-")
        print("| %s | %s |" % (m, " | ".join(cells)))
    print()


def per_photo(rows, photos):
    """Each photo's PSNR / SSIM / colour-difference error per method and noise level: a gain on
    average may hide a loss on texture, or colour texture taken for colour noise."""
    for n in NOISES:
        print(noise_name(n) + ":")
        print("| method | " + " | ".join(label + (" (held out)" if label in HELD_OUT else "") for *_, label in photos) + " |")
        print("|---|" + "---|" * len(photos))
        for m in methods_of(rows):
            print("| %s | %s |" % (m, " | ".join("%.2f / %.3f / %.2f" % (x[0], x[1], x[2]) for x in rows[(n, m)])))
        print()
    print("| clean photo's blind sigma | " + " | ".join("%.2f" % v for v in rows[("clean", "blind sigma")]) + " |")
    print()


ORDER_SLACK, APART, MOST_GRID, COLOUR_SHARE = 0.1, 0.1, 1.1, 0.5
# How far a preset may fall below the best blind peer on a photo whose texture looks like
# noise (see judge()): PSNR (dB) and SSIM.
PEER_SLACK, PEER_SLACK_SSIM = 0.2, 0.002


def looks_like_noise(rows, i, n):
    """Whether photo i's clean picture reads, to a blind estimate, as carrying half the noise
    put in or more: its fine texture looks like noise, and every blind method takes some of
    it for noise."""
    return rows[("clean", "blind sigma")][i] >= TOLD[n] / 2


def judge(rows, photos, sets, quality=None):
    """The goals, per photo and per set; prints each miss, returns how many there were.

    On each photo and noise level, no preset below the noisy input in PSNR or SSIM; on a photo
    whose own texture looks like noise (looks_like_noise), where every blind method falls
    below the input, no preset loses more than the best blind peer loses on the same file
    (PEER_SLACK). No preset more than ORDER_SLACK dB below the one before, Maximum APART dB
    above High from sigma 10 up (these two printed as not judged on a photo whose texture
    looks like noise: a stronger preset takes more of it by nature), no block grid. On each set's means at a noise level,
    Maximum ahead of every blind peer in PSNR and SSIM (the peers told the noise are an upper
    reference, not judged), and Maximum taking away half the colour error above the floor
    (sigma 10, 20, ISO-like)."""
    misses, unjudged = [], []
    ours = ["ours, " + p for p in PRESETS]
    blind = peers_of(rows, BLIND_SUFFIX)
    at = (" (quality %d)" % quality) if quality else ""
    for i, (*_, label) in enumerate(photos):
        for n in NOISES:
            noisy = rows[(n, "noisy JPEG")][i]
            where = "%s, %s%s" % (label, noise_name(n), at)
            textured = looks_like_noise(rows, i, n) and blind
            if textured:
                best_psnr = max(rows[(n, b)][i][0] for b in blind)
                best_ssim = max(rows[(n, b)][i][1] for b in blind)
                least_psnr, least_ssim = min(noisy[0], best_psnr) - PEER_SLACK, min(noisy[1], best_ssim) - PEER_SLACK_SSIM
            last = None
            for m in ours:
                x = rows[(n, m)][i]
                if textured:
                    if x[0] < least_psnr:
                        misses.append("%s: %s loses more than the best blind peer in PSNR (%.2f against input %.2f, peer %.2f)"
                                      % (where, m, x[0], noisy[0], best_psnr))
                    if x[1] < least_ssim:
                        misses.append("%s: %s loses more than the best blind peer in SSIM (%.3f against input %.3f, peer %.3f)"
                                      % (where, m, x[1], noisy[1], best_ssim))
                else:
                    if x[0] < noisy[0]:
                        misses.append("%s: %s below the noisy input in PSNR (%.2f against %.2f)" % (where, m, x[0], noisy[0]))
                    if x[1] < noisy[1]:
                        misses.append("%s: %s below the noisy input in SSIM (%.3f against %.3f)" % (where, m, x[1], noisy[1]))
                if last is not None and x[0] < last[0] - ORDER_SLACK:
                    (unjudged if textured else misses).append("%s: %s %.2f below the preset before (%.2f)" % (where, m, x[0], last[0]))
                if x[4] > max(MOST_GRID, noisy[4]):  # an encoder's 8 x 8 blocks lie on the same lines
                    misses.append("%s: %s leaves a block grid (%.2f)" % (where, m, x[4]))
                last = x
            high, maximum = rows[(n, ours[2])][i][0], rows[(n, ours[3])][i][0]
            if n != "5" and maximum < high + APART:
                (unjudged if textured else misses).append("%s: Maximum %.2f not %.1f dB above High %.2f" % (where, maximum, APART, high))
    for title, which in sets:
        for n in NOISES:
            mean = lambda m, k: np.mean([rows[(n, m)][i][k] for i in which])
            for peer in blind:
                for k, what in ((0, "PSNR"), (1, "SSIM")):
                    if mean(ours[3], k) <= mean(peer, k):
                        misses.append("%s, %s%s: Maximum not ahead of %s in mean %s (%.3f against %.3f)"
                                      % (title, noise_name(n), at, peer, what, mean(ours[3], k), mean(peer, k)))
            share = colour_share(rows, ours[3], n, which)
            if n != "5" and share is not None and share < COLOUR_SHARE:
                misses.append("%s, %s%s: Maximum takes away %.0f %% of the colour error above the floor" % (title, noise_name(n), at, 100 * share))
    print("Goals: %s" % ("all met" if not misses else "%d missed" % len(misses)))
    for miss in misses:
        print("  MISSED: " + miss)
    if unjudged:
        print("Not judged (the presets' order and Maximum's lead over High, on photos whose texture reads as noise: a"
              " stronger preset takes more of it by nature, and the best blind peer's loss is the bound there):")
        for line in unjudged:
            print("  not judged: " + line)
    print()
    return len(misses)


def one_peer(index, path, cores):
    """Runs one peer on a file in this process and prints its time (the call alone)."""
    label, fn, params = PEERS[index]
    img = read(path)
    start, cpu = time.monotonic(), time.process_time()
    fn(img, params[1], 10.0)  # the second parameter, about each peer's best at sigma 10
    print("%.2f %.2f %.0f" % (time.monotonic() - start, time.process_time() - cpu, peak_mb()))


def peak_mb():
    """This process's peak resident memory (MB), from its own status."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return -1.0




def timing(build, folder, cores, peers=True, repeat=1):
    src = np.asarray(Image.open(os.path.join(TESTDATA, "jolla.jpg")).convert("RGB").resize((6000, 4000), Image.BICUBIC))
    path = os.path.join(folder, "24mp.jpg")
    save_jpeg(add_noise(src, "10", 7), path)
    del src
    print("\n24 MP (6000 x 4000, sigma 10), load %s, %d round%s:"
          % (" ".join("%.1f" % v for v in os.getloadavg()), repeat, "s" if repeat > 1 else ""))
    # Each process reports its own peak (a child's rusage would count the pages of this
    # process it was forked from).
    exe = os.path.join(build, "bench", "denoise", "denoise_apply")

    def ours():
        out = subprocess.run(taskset(cores) + [exe, "Maximum", path, os.path.join(folder, "24mp-ours.png")],
                             check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        # Up to the end of the render, as the peers' figures (no output file); the PNG
        # write's in-memory encode beside it.
        return float(out[1]), float(out[out.index("cpu") + 1]), float(out[out.index("renders") + 1]), float(out[-2])

    def peer(i):
        out = subprocess.run(taskset(cores) + [sys.executable, os.path.abspath(__file__), "--one", str(i), path],
                             check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        return float(out[0]), float(out[1]), float(out[2])

    methods = [("ours, Maximum (full-size render)", ours)]
    methods += [(label, lambda i=i: peer(i)) for i, (label, _, _) in enumerate(PEERS if peers else [])]
    # Rounds of every method in turn, so that a busy moment of the machine falls on all of
    # them alike; each figure is the median of its rounds.
    runs = {label: [] for label, _ in methods}
    for _ in range(max(1, repeat)):
        for label, run in methods:
            runs[label].append(run())
    print("| method | wall time (s) | CPU time (s) | peak memory (MB) |")
    print("|---|---|---|---|")
    median = lambda values: sorted(values)[len(values) // 2]
    walls = {}
    for label, _ in methods:
        r = runs[label]
        walls[label] = median([x[0] for x in r])
        spread = " (%.1f to %.1f)" % (min(x[0] for x in r), max(x[0] for x in r)) if len(r) > 1 else ""
        memory = "%.0f" % max(x[2] for x in r)
        if len(r[0]) > 3:
            memory += " (with the PNG write %.0f)" % max(x[3] for x in r)
        print("| %s | %.1f%s | %.1f | %s |" % (label, walls[label], spread, median([x[1] for x in r]), memory), flush=True)
    misses = 0
    ours = runs[methods[0][0]]
    peak = max(x[2] for x in ours)
    if peak > 250:
        print("  MISSED: ours peaks at %.0f MB through the render" % peak)
        misses += 1
    if OPENCV in runs:
        cpu = lambda label: median([x[1] for x in runs[label]])
        wall_ratio, cpu_ratio = walls[methods[0][0]] / walls[OPENCV], cpu(methods[0][0]) / cpu(OPENCV)
        print("ours against %s: wall time %.2f, CPU time %.2f" % (OPENCV, wall_ratio, cpu_ratio))
        for what, ratio in (("wall time", wall_ratio), ("CPU time", cpu_ratio)):
            if ratio > 0.25:
                print("  MISSED: ours takes %.2f of %s's %s" % (ratio, OPENCV, what))
                misses += 1
    return misses


def blind_peers(noisy_path, clean_path, sigma, prefix):
    """For denoise_quality: what a blind estimate reads from the clean picture and, where that
    is half the added sigma or more (its texture looks like noise), each blind peer's result
    on the noisy file, written as PNG. Prints "clean SIGMA", then "peer PATH LABEL" a line."""
    clean = read(clean_path)
    own = blind_sigma(clean)
    print("clean %.3f" % own)
    if own < sigma / 2:
        return
    img = read(noisy_path)
    estimate = blind_sigma(img)
    for i, (label, fn, _) in enumerate(PEERS):
        path = "%s-%d.png" % (prefix, i)
        Image.fromarray(fn(img, BLIND_STRENGTH[label], estimate)).save(path)
        print("peer %s %s" % (path, label + BLIND_SUFFIX))


def main():
    global JPEG_QUALITY
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?")
    ap.add_argument("--no-24mp", action="store_true")
    ap.add_argument("--cores", default="")
    ap.add_argument("--ours-only", action="store_true", help="leave the peers out (a quick look while tuning)")
    ap.add_argument("--per-photo", action="store_true", help="also each photo's PSNR / SSIM for every method")
    ap.add_argument("--quality", default="85,95", help="the JPEG qualities the noisy files are saved with, separated by commas")
    ap.add_argument("--only-24mp", action="store_true", help="only the 24-megapixel timing")
    ap.add_argument("--repeat", type=int, default=1, help="rounds of the 24-megapixel timing (medians)")
    ap.add_argument("--tuned-only", action="store_true", help="leave the held-out photos out (while tuning)")
    ap.add_argument("--photos", default="", help="only the photos of these labels, separated by commas")
    ap.add_argument("--choose-blind", action="store_true", help="try every strength of BLIND_PARAMS for the blind peers")
    ap.add_argument("--jobs", type=int, default=1, help="peer runs at once (each on one thread)")
    ap.add_argument("--one", nargs=2)
    ap.add_argument("--blind-peers", nargs=4, metavar=("NOISY", "CLEAN", "SIGMA", "PREFIX"), help=argparse.SUPPRESS)
    ap.add_argument("--own-noise", action="store_true", help="only the noise each clean photo carries of its own")
    a = ap.parse_args()
    qualities = [int(q) for q in a.quality.split(",")]
    photos = [p for p in PHOTOS if not (a.tuned_only and p[5] in HELD_OUT)]
    if a.photos:
        wanted = a.photos.split(",")
        photos = [p for p in photos if p[5] in wanted]
    if a.own_noise:
        for name, reduce, left, top, stops, label in photos:
            print("%-14s %5.2f" % (label, own_noise(load_clean(name, reduce, left, top, stops))))
        return 0
    if a.blind_peers:
        blind_peers(a.blind_peers[0], a.blind_peers[1], float(a.blind_peers[2]), a.blind_peers[3])
        return 0
    if a.one:
        import cv2
        cv2.setNumThreads(len(os.sched_getaffinity(0)))
        one_peer(int(a.one[0]), a.one[1], a.cores)
        return 0
    if not a.build:
        ap.error("BUILD_DIR is needed")
    misses = 0
    with tempfile.TemporaryDirectory(prefix="denoise-peers-") as folder:
        print("load at start: %s, JPEG quality %s" % (" ".join("%.1f" % v for v in os.getloadavg()), a.quality))
        if not a.only_24mp and photos:
            runs = []
            for q in qualities:
                JPEG_QUALITY = q
                runs.append(quality(a.build, folder, a.cores, photos, not a.ours_only, a.choose_blind, a.jobs))
            settle_blind(runs, photos)
            tuned = [i for i, p in enumerate(photos) if p[5] not in HELD_OUT]
            held = [i for i, p in enumerate(photos) if p[5] in HELD_OUT]
            sets = [(title, which) for title, which in (("tuned photos", tuned), ("held-out photos", held)) if which]
            for q, rows in zip(qualities, runs):
                print("\n## JPEG quality %d\n" % q)
                for title, which in sets:
                    table(rows, photos, which, title.capitalize())
                for label in peers_of(rows, TOLD_SUFFIX) + peers_of(rows, BLIND_SUFFIX):
                    print("%s: parameter per noise level %s" % (label, ", ".join("%s: %s" % (n, rows[(n, label + " param")]) for n in NOISES)))
                print()
                if a.per_photo:
                    per_photo(rows, photos)
                misses += judge(rows, photos, sets, q)
        if not a.no_24mp:
            misses += timing(a.build, folder, a.cores, not a.ours_only, a.repeat)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
