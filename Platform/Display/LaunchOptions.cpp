#include "LaunchOptions.h"

namespace display {

LaunchOptions LaunchOptions::parse(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv; ++i) {
        if (argv[i])
            args.emplace_back(argv[i]);
    }
    return parse(args);
}

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& argv)
{
    LaunchOptions options;
    if (argv.empty())
        return options;
    options.arguments.push_back(argv.front());
    static const std::string snapshotEquals = "--snapshot=";
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--snapshot") {
            if (i + 1 >= argv.size() || argv[i + 1].empty()) {
                options.error = "--snapshot needs the path of the PNG file to write";
                return options;
            }
            options.snapshotPath = argv[++i];
        } else if (arg.compare(0, snapshotEquals.size(), snapshotEquals) == 0) {
            std::string path = arg.substr(snapshotEquals.size());
            if (path.empty()) {
                options.error = "--snapshot needs the path of the PNG file to write";
                return options;
            }
            options.snapshotPath = path;
        } else {
            options.arguments.push_back(arg);
        }
    }
    return options;
}

} // namespace display
