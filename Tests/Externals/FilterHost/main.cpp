// Runs the filter plug-in on a generated picture the way a host would, and prints what came
// back: the result code and how many samples changed inside and outside the selection.
//
//   SolvaneFilterTestHost <plug-in library> <width> <height> <8|16> [top left bottom right]

#include "VXFilterTestHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 9) {
        std::fprintf(stderr, "usage: %s <plug-in> <width> <height> <8|16> [top left bottom right]\n", argv[0]);
        return 2;
    }
    std::string error;
    VXPluginMainProc entry = VXFilterTestHost::loadPlugin(argv[1], &error);
    if (!entry) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int width = std::atoi(argv[2]), height = std::atoi(argv[3]), depth = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || (depth != 8 && depth != 16)) {
        std::fprintf(stderr, "bad picture size or depth\n");
        return 2;
    }
    VXFilterTestHost host(width, height, 3, depth);
    host.fillPattern();
    if (argc == 9) {
        VXRect32 r { std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8]) };
        if (r.top < 0 || r.left < 0 || r.bottom > height || r.right > width || r.top >= r.bottom || r.left >= r.right) {
            std::fprintf(stderr, "bad selection\n");
            return 2;
        }
        host.selectRect(r);
    }
    VXResult result = host.run(entry);
    long inside = 0, outside = 0;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (host.result(x, y, p) != host.sample(x, y, p)) (host.isSelected(x, y) ? inside : outside) += 1;
    std::printf("result %d changed-inside %ld changed-outside %ld\n", result, inside, outside);
    return 0;
}
