#include "Print/PrintSystem.h"

#include "Log.h"
#include "Print/PrintInfo.h"

#include <cups/cups.h>

#include <algorithm>

namespace ui {

void PrintSystem::setServer(const std::string& server)
{
    cupsSetServer(server.empty() ? nullptr : server.c_str());
}

std::vector<std::string> PrintSystem::destinationNames()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count && dests; ++i) {
        const cups_dest_t& d = dests[i];
        if (!d.name || !*d.name)
            continue;
        std::string name = d.name;
        if (d.instance && *d.instance)
            name += std::string("/") + d.instance;
        if (d.is_default)
            names.insert(names.begin(), std::move(name));
        else
            names.push_back(std::move(name));
    }
    cupsFreeDests(count, dests);
    return names;
}

std::string PrintSystem::mediaNameForPaper(const std::string& paperName)
{
    static const std::pair<const char*, const char*> media[] = {
        { "A4", "iso_a4_210x297mm" },       { "A3", "iso_a3_297x420mm" },
        { "A5", "iso_a5_148x210mm" },       { "US Letter", "na_letter_8.5x11in" },
        { "US Legal", "na_legal_8.5x14in" },
    };
    for (const auto& [paper, name] : media)
        if (paperName == paper)
            return name;
    return {};
}

std::optional<int> PrintSystem::printPDFFile(const std::string& destination, const std::string& pdfPath,
                                             const std::string& title, const PrintInfo& info, std::string* error)
{
    // "queue/instance": the instance's saved options come with it.
    std::string queue = destination, instance;
    if (auto slash = destination.find('/'); slash != std::string::npos) {
        queue = destination.substr(0, slash);
        instance = destination.substr(slash + 1);
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cups_dest_t* dest = cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), count, dests);
    if (!dest) {
        cupsFreeDests(count, dests);
        if (error)
            *error = "the printer \"" + destination + "\" is not available";
        return std::nullopt;
    }
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (int i = 0; i < dest->num_options; ++i)
        optionCount = cupsAddOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
    // The document is laid out on its pages already: the printer only has to take the paper.
    const std::string media = mediaNameForPaper(info.paperName());
    if (!media.empty())
        optionCount = cupsAddOption("media", media.c_str(), optionCount, &options);
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);

    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), pdfPath.c_str(),
                                   title.empty() ? "Untitled" : title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    cupsFreeDests(count, dests);
    if (job <= 0) {
        const std::string message = cupsLastErrorString() ? cupsLastErrorString() : "the job was refused";
        VXLogError("printing to ", destination, " failed: ", message);
        if (error)
            *error = message;
        return std::nullopt;
    }
    return job;
}

} // namespace ui
