#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

class PrintInfo;

// The desktop's printers, reached through the CUPS scheduler: the destinations it lists
// and sending a finished PDF document to one of them as a job. With no scheduler
// reachable there are no destinations, and printing offers only "Save as PDF".
class PrintSystem {
public:
    // The scheduler asked: a host[:port] or the path of its local socket; empty for the
    // desktop's own (the CUPS_SERVER environment variable or the client configuration).
    // Applies to the calling thread; printing happens on the main thread.
    static void setServer(const std::string& server);

    // The destination names (queues and instances, "queue/instance"), the default first.
    static std::vector<std::string> destinationNames();

    // Sends the PDF file at pdfPath to the destination as one job titled title, on the
    // paper of info. Answers the job id, or none with error set.
    static std::optional<int> printPDFFile(const std::string& destination, const std::string& pdfPath,
                                           const std::string& title, const PrintInfo& info,
                                           std::string* error = nullptr);

    // The IPP media name of a paper of PrintInfo::availablePapers() ("A4" -> "iso_a4_210x297mm").
    static std::string mediaNameForPaper(const std::string& paperName);
};

} // namespace ui
