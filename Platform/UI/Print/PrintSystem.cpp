#include "Print/PrintSystem.h"

#include "Log.h"
#include "SharedLibrary.h"
#include "Print/PrintInfo.h"

#include <cups/cups.h>

#include <algorithm>

namespace ui {

namespace {

// The printing library, loaded the first time printers are asked about rather than with the
// application: it and the libraries it brings (TLS, service discovery, ...) are a good part
// of what the dynamic loader has to do before the first window. Null when it cannot be loaded.
struct Cups {
    decltype(&::cupsSetServer) setServer = nullptr;
    decltype(&::cupsGetDests2) getDests2 = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetDest) getDest = nullptr;
    decltype(&::cupsAddOption) addOption = nullptr;
    decltype(&::cupsPrintFile2) printFile2 = nullptr;
    decltype(&::cupsFreeOptions) freeOptions = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
};

const Cups* cupsLibrary()
{
    static const Cups* const library = []() -> const Cups* {
        base::SharedLibrary shared("libcups.so.2", "the printing library");
        if (!shared.loaded())
            return nullptr;
        auto* c = new Cups; // kept for the life of the process, as the library is
        shared.bind(c->setServer, "cupsSetServer");
        shared.bind(c->getDests2, "cupsGetDests2");
        shared.bind(c->freeDests, "cupsFreeDests");
        shared.bind(c->getDest, "cupsGetDest");
        shared.bind(c->addOption, "cupsAddOption");
        shared.bind(c->printFile2, "cupsPrintFile2");
        shared.bind(c->freeOptions, "cupsFreeOptions");
        shared.bind(c->lastErrorString, "cupsLastErrorString");
        if (!shared.complete()) {
            VXLogError("the printing library is not usable");
            delete c;
            return nullptr;
        }
        return c;
    }();
    return library;
}

} // namespace

void PrintSystem::setServer(const std::string& server)
{
    const Cups* c = cupsLibrary();
    if (!c)
        return;
    c->setServer(server.empty() ? nullptr : server.c_str());
}

std::vector<std::string> PrintSystem::destinationNames()
{
    const Cups* c = cupsLibrary();
    if (!c)
        return {};
    cups_dest_t* dests = nullptr;
    const int count = c->getDests2(CUPS_HTTP_DEFAULT, &dests);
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
    c->freeDests(count, dests);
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
    const Cups* c = cupsLibrary();
    if (!c) {
        if (error)
            *error = "printing is not available";
        return std::nullopt;
    }
    cups_dest_t* dests = nullptr;
    const int count = c->getDests2(CUPS_HTTP_DEFAULT, &dests);
    cups_dest_t* dest = c->getDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), count, dests);
    if (!dest) {
        c->freeDests(count, dests);
        if (error)
            *error = "the printer \"" + destination + "\" is not available";
        return std::nullopt;
    }
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (int i = 0; i < dest->num_options; ++i)
        optionCount = c->addOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
    // The document is laid out on its pages already: the printer only has to take the paper.
    const std::string media = mediaNameForPaper(info.paperName());
    if (!media.empty())
        optionCount = c->addOption("media", media.c_str(), optionCount, &options);
    optionCount = c->addOption("document-format", "application/pdf", optionCount, &options);

    const int job = c->printFile2(CUPS_HTTP_DEFAULT, queue.c_str(), pdfPath.c_str(),
                                   title.empty() ? "Untitled" : title.c_str(), optionCount, options);
    c->freeOptions(optionCount, options);
    c->freeDests(count, dests);
    if (job <= 0) {
        const std::string message = c->lastErrorString() ? c->lastErrorString() : "the job was refused";
        VXLogError("printing to ", destination, " failed: ", message);
        if (error)
            *error = message;
        return std::nullopt;
    }
    return job;
}

} // namespace ui
