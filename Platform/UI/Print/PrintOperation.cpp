#include "Print/PrintOperation.h"

#include "CairoImage.h"
#include "Controls/ImageView.h"
#include "FileManager.h"
#include "GraphicsContext.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "Print/PrintSystem.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

std::shared_ptr<PrintOperation> PrintOperation::printOperationWithView(const ViewPtr& view,
                                                                       const std::shared_ptr<PrintInfo>& printInfo)
{
    if (!view)
        return nullptr;
    return std::shared_ptr<PrintOperation>(
        new PrintOperation(view, printInfo ? printInfo : std::make_shared<PrintInfo>()));
}

PrintOperation::PrintOperation(ViewPtr view, std::shared_ptr<PrintInfo> printInfo)
    : m_view(std::move(view)), m_printInfo(std::move(printInfo)), m_printPanel(PrintPanel::printPanel())
{
}

Rect PrintOperation::printableArea() const
{
    const PrintInfo& info = *m_printInfo;
    Size paper = info.paperSize();
    double w = std::max(1.0, paper.width - info.leftMargin() - info.rightMargin());
    double h = std::max(1.0, paper.height - info.bottomMargin() - info.topMargin());
    return Rect(info.leftMargin(), info.bottomMargin(), w, h);
}

double PrintOperation::scale() const
{
    Size v = m_view->frame().size;
    if (v.width <= 0 || v.height <= 0)
        return 1;
    Rect area = printableArea();
    // Fit only ever shrinks: a view smaller than the page prints at its own size.
    double s = 1;
    if (m_printInfo->horizontalPagination() == PrintingPagination::Fit)
        s = std::min(s, area.width() / v.width);
    if (m_printInfo->verticalPagination() == PrintingPagination::Fit)
        s = std::min(s, area.height() / v.height);
    return s;
}

int PrintOperation::pageColumns() const
{
    if (m_printInfo->horizontalPagination() != PrintingPagination::Automatic)
        return 1;
    double w = m_view->frame().width() * scale();
    return std::max(1, static_cast<int>(std::ceil(w / printableArea().width() - 1e-9)));
}

int PrintOperation::pageRows() const
{
    if (m_printInfo->verticalPagination() != PrintingPagination::Automatic)
        return 1;
    double h = m_view->frame().height() * scale();
    return std::max(1, static_cast<int>(std::ceil(h / printableArea().height() - 1e-9)));
}

Rect PrintOperation::viewRectOnPage() const
{
    Rect area = printableArea();
    const double s = scale();
    const double w = m_view->frame().width() * s;
    const double h = m_view->frame().height() * s;
    // Centring applies where the view fits on one page; otherwise it starts at the top left.
    double x = area.x();
    if (m_printInfo->isHorizontallyCentered() && w <= area.width())
        x += (area.width() - w) / 2;
    double y = area.maxY() - h;
    if (m_printInfo->isVerticallyCentered() && h <= area.height())
        y = area.y() + (area.height() - h) / 2;
    return Rect(x, y, w, h);
}

bool PrintOperation::runOperation(std::string* error)
{
    if (m_showsPrintPanel) {
        if (m_printPanel->runModalWithPrintInfo(*m_printInfo) != ModalResponse::OK) {
            if (error)
                *error = "cancelled";
            return false;
        }
    }
    if (!m_printInfo->printerName().empty())
        return sendToPrinter(error);
    if (m_printInfo->destinationPath().empty()) {
        if (error)
            *error = "no destination";
        return false;
    }
    return writePDF(m_printInfo->destinationPath(), error);
}

bool PrintOperation::sendToPrinter(std::string* error)
{
    // The very document "Save as PDF" writes, from a private temporary folder.
    std::string folder = base::FileManager::makeTemporaryDirectory("solvane-print-");
    if (folder.empty()) {
        if (error)
            *error = "no room for the print job";
        return false;
    }
    const std::string pdf = folder + "/job.pdf";
    bool sent = false;
    if (writePDF(pdf, error)) {
        if (auto job = PrintSystem::printPDFFile(m_printInfo->printerName(), pdf, m_jobTitle, *m_printInfo, error)) {
            m_jobID = *job;
            sent = true;
        }
    }
    base::FileManager::removeItem(folder);
    return sent;
}

bool PrintOperation::writePDF(const std::string& path, std::string* error) const
{
    auto fail = [&](const std::string& message) {
        VXLogError("printing to ", path, " failed: ", message);
        if (error)
            *error = message;
        return false;
    };

    // What the pages show: the image view's own image, or the view's drawing.
    gfx::Image content;
    if (auto imageView = std::dynamic_pointer_cast<ImageView>(m_view)) {
        content = imageView->image();
    } else {
        Size v = m_view->frame().size;
        content = gfx::Image(static_cast<int>(std::ceil(v.width * 2)), static_cast<int>(std::ceil(v.height * 2)),
                             gfx::PixelFormat::RGBA8Premultiplied, 2.0);
        if (!content.isEmpty()) {
            gfx::GraphicsContext context(content, m_view->isFlipped());
            m_view->draw(m_view->bounds(), context);
        }
    }
    if (content.isEmpty())
        return fail("nothing to print");

    // Written beside the target, renamed over it once whole. The file gets the permissions
    // any other file saved here gets (those of the one it replaces, else what the user's
    // file-creation mask leaves of 0666), as exported pictures do.
    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
        temporary = path + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(std::string("cannot write in the folder of the file (") + std::strerror(errno) + ")");
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);

    const Size paper = m_printInfo->paperSize();
    cairo_surface_t* surface = cairo_pdf_surface_create(temporary.c_str(), paper.width, paper.height);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* image = gfx::detail::createCairoSurface(content);
    const Rect area = printableArea();
    const Rect placed = viewRectOnPage();
    for (int row = 0; row < pageRows(); ++row) {
        for (int column = 0; column < pageColumns(); ++column) {
            cairo_save(cr);
            // The printable area clips; the view moves by whole areas from page to page.
            cairo_rectangle(cr, area.x(), paper.height - area.maxY(), area.width(), area.height());
            cairo_clip(cr);
            const double left = placed.x() - column * area.width();
            const double top = paper.height - placed.maxY() + row * area.height();
            cairo_translate(cr, left, top);
            cairo_scale(cr, placed.width() / content.pixelWidth(), placed.height() / content.pixelHeight());
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_show_page(cr);
        }
    }
    cairo_surface_destroy(image);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        base::FileManager::removeItem(temporary);
        return fail(cairo_status_to_string(status));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int why = errno;
        base::FileManager::removeItem(temporary);
        return fail(std::string("cannot replace the file (") + std::strerror(why) + ")");
    }
    return true;
}

} // namespace ui
