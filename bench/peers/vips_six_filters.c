/* The peer of export_job's export job, for tools/bench: one 8-bit JPEG decoded, the same six
 * kinds of work done in linear light with libvips (exposure and white balance gains, a
 * contrast S-curve, a tone curve, a vignette and an unsharp mask), and encoded as JPEG
 * in one demand-driven pipeline, at the quality and chroma subsampling given (default
 * quality 90 with full-resolution chroma), so that it writes what the job it is compared
 * with writes.
 *
 *   vips_six_filters IN OUT [QUALITY [444|420]]
 */
#include <stdlib.h>
#include <string.h>
#include <vips/vips.h>

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        vips_error_exit(NULL);
    if (argc < 3 || argc > 5)
        vips_error_exit("usage: %s IN OUT [QUALITY [444|420]]", argv[0]);
    const int quality = argc > 3 ? atoi(argv[3]) : 90;
    if (quality < 1 || quality > 100)
        vips_error_exit("quality %s is not between 1 and 100", argv[3]);
    if (argc > 4 && strcmp(argv[4], "444") != 0 && strcmp(argv[4], "420") != 0)
        vips_error_exit("chroma subsampling %s is neither 444 nor 420", argv[4]);
    const VipsForeignSubsample subsample
        = argc > 4 && strcmp(argv[4], "420") == 0 ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF;
    VipsImage* in = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
    if (!in)
        vips_error_exit(NULL);
    VipsObject* context = VIPS_OBJECT(vips_image_new());
    VipsImage** t = (VipsImage**)vips_object_local_array(context, 24);
    const int width = in->Xsize, height = in->Ysize;
    /* Exposure +0.3 EV and white balance gains, one multiply in linear light. */
    double gains[3] = { 1.2311 * 1.04, 1.2311 * 0.99, 1.2311 * 0.93 };
    double offsets[3] = { 0, 0, 0 };
    /* Contrast: x + 0.25 (x^2 (3 - 2x) - x), per channel. */
    if (vips_colourspace(in, &t[0], VIPS_INTERPRETATION_scRGB, NULL)
        || vips_linear(t[0], &t[1], gains, offsets, 3, NULL)
        || vips_linear1(t[1], &t[2], -2.0, 3.0, NULL)
        || vips_multiply(t[1], t[1], &t[3], NULL)
        || vips_multiply(t[3], t[2], &t[4], NULL)
        || vips_linear1(t[4], &t[5], 0.25, 0.0, NULL)
        || vips_linear1(t[1], &t[6], 0.75, 0.0, NULL)
        || vips_add(t[5], t[6], &t[7], NULL)
        /* Tone curve: a gentle power curve. */
        || vips_pow_const1(t[7], &t[8], 0.92, NULL)
        /* Vignette: a gain falling off with the distance from the centre. */
        || vips_xyz(&t[9], width, height, NULL)
        || vips_linear1(t[9], &t[10], 1.0, 0.0, NULL)
        || vips_cast(t[10], &t[11], VIPS_FORMAT_FLOAT, NULL))
        vips_error_exit(NULL);
    double scale[2] = { 2.0 / width, 2.0 / height }, centre[2] = { -1.0, -1.0 };
    if (vips_linear(t[11], &t[12], scale, centre, 2, NULL)
        || vips_multiply(t[12], t[12], &t[13], NULL)
        || vips_bandmean(t[13], &t[14], NULL)
        || vips_linear1(t[14], &t[15], -0.4, 1.0, NULL)
        || vips_multiply(t[8], t[15], &t[16], NULL)
        /* Unsharp mask on lightness, back to 8-bit sRGB and out. */
        || vips_sharpen(t[16], &t[17], "sigma", 1.5, "m2", 1.2, NULL)
        || vips_colourspace(t[17], &t[18], VIPS_INTERPRETATION_sRGB, NULL)
        || vips_cast(t[18], &t[19], VIPS_FORMAT_UCHAR, NULL)
        || vips_image_write_to_file(t[19], argv[2], "Q", quality, "subsample_mode", subsample, NULL))
        vips_error_exit(NULL);
    g_object_unref(context);
    g_object_unref(in);
    vips_shutdown();
    return 0;
}
