// Runs the filter plug-in on a generated picture the way a host would, and prints what came
// back: the result code and how many samples changed inside and outside the selection.
//
//   SolvaneFilterTestHost <plug-in library> <width> <height> <8|16> [top left bottom right] [options]
//
// Options:
//   --mode rgb|cmyk|lab   the document's image mode (rgb by default; cmyk has 4 planes)
//   --state FILE          the scripting descriptor holds FILE's bytes as the stored state
//   --automatic           the action step was recorded without its dialog (play info 0):
//                         the plug-in asks for processing without the user
//   --playing             the host says an action is playing
//   --title TEXT          the document's title

#include "VXFilterTestHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string mode = "rgb";
    std::optional<std::string> statePath;
    std::optional<std::string> title;
    bool automatic = false, playing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (argument == "--mode") {
            auto v = value();
            if (!v || (*v != "rgb" && *v != "cmyk" && *v != "lab")) {
                std::fprintf(stderr, "--mode takes rgb, cmyk or lab\n");
                return 2;
            }
            mode = *v;
        } else if (argument == "--state") {
            if (!(statePath = value())) {
                std::fprintf(stderr, "--state takes a file\n");
                return 2;
            }
        } else if (argument == "--title") {
            if (!(title = value())) {
                std::fprintf(stderr, "--title takes a text\n");
                return 2;
            }
        } else if (argument == "--automatic") {
            automatic = true;
        } else if (argument == "--playing") {
            playing = true;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 4 && positional.size() != 8) {
        std::fprintf(stderr, "usage: %s <plug-in> <width> <height> <8|16> [top left bottom right] [--mode rgb|cmyk|lab] "
                             "[--state FILE] [--automatic] [--playing] [--title TEXT]\n",
                     argv[0]);
        return 2;
    }
    std::string error;
    VXPluginMainProc entry = VXFilterTestHost::loadPlugin(positional[0], &error);
    if (!entry) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int width = std::atoi(positional[1].c_str()), height = std::atoi(positional[2].c_str()),
        depth = std::atoi(positional[3].c_str());
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || (depth != 8 && depth != 16)) {
        std::fprintf(stderr, "bad picture size or depth\n");
        return 2;
    }
    const int planes = mode == "cmyk" ? 4 : 3;
    VXFilterTestHost host(width, height, planes, depth);
    if (mode == "cmyk") host.setImageMode(depth == 16 ? kVXModeCMYK64 : kVXModeCMYK);
    else if (mode == "lab") host.setImageMode(depth == 16 ? kVXModeLab48 : kVXModeLab);
    host.fillPattern();
    if (positional.size() == 8) {
        VXRect32 r { std::atoi(positional[4].c_str()), std::atoi(positional[5].c_str()), std::atoi(positional[6].c_str()),
                     std::atoi(positional[7].c_str()) };
        if (r.top < 0 || r.left < 0 || r.bottom > height || r.right > width || r.top >= r.bottom || r.left >= r.right) {
            std::fprintf(stderr, "bad selection\n");
            return 2;
        }
        host.selectRect(r);
    }
    if (statePath) {
        std::ifstream in(*statePath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", statePath->c_str());
            return 2;
        }
        host.descriptorBlob = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (automatic) host.playInfo = 0;
    host.playing = playing;
    host.title = title;
    VXResult result = host.run(entry);
    long inside = 0, outside = 0;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (host.result(x, y, p) != host.sample(x, y, p)) (host.isSelected(x, y) ? inside : outside) += 1;
    std::printf("result %d changed-inside %ld changed-outside %ld\n", result, inside, outside);
    return 0;
}
