#include "Application/Document/VXDocument.h"
#include "Application/DocumentController/VXDocumentController.h"

#include "Controls/ImageView.h"
#include "ImageIO/ColorSpace.h"
#include "DispatchQueue.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Print/PrintInfo.h"
#include "Print/PrintOperation.h"
#include "Service/Services/VXExportService.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>

namespace {

// The error a print without a render answers: domain "com.veltrix.solvane", code -1.
std::string printErrorDescription()
{
    return VXSLocalization::localizedStringForKey("Print error");
}

// The page is drawn in sRGB: a render in another profile (the original's own, for a
// wide-gamut picture) is converted, so its colours print as they look.
gfx::Image renderInSRGB(const gfx::Image& render, const std::vector<uint8_t>& profile)
{
    if (profile.empty())
        return render;
    auto space = gfx::ColorSpace::createWithICCProfile(profile);
    auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
    if (!space) {
        VXLogWarning("the render's colour profile is unreadable; it prints as sRGB");
        return render;
    }
    if (space->iccProfileData() == srgb->iccProfileData())
        return render;
    gfx::Image converted = space->convert(render, *srgb);
    if (converted.isEmpty()) {
        VXLogError("the render could not be converted to sRGB for printing");
        return render;
    }
    return converted.converted(render.format());
}

} // namespace

std::shared_ptr<ui::PrintInfo> VXDocument::printInfo()
{
    if (!m_printInfo)
        m_printInfo = std::make_shared<ui::PrintInfo>();
    return m_printInfo;
}

void VXDocument::printDocument(const base::ObjectPtr&)
{
    if (!m_imageProcessor)
        return;
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    generateImageForExport(
        [weak](const gfx::Image&) {
            base::DispatchQueue::main()->async([weak] {
                if (auto doc = weak.lock())
                    doc->runPrintOperation();
            });
        },
        m_imageProcessor->imageSize(), 0, 16);
}

void VXDocument::runPrintOperation()
{
    std::string error;
    auto operation = printOperationWithSettings(base::Value::Dictionary(), &error);
    if (!operation) {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(error);
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
        alert->runModal();
        return;
    }
    std::string failure;
    if (operation->runOperation(&failure) || failure == "cancelled")
        return;
    VXLogError("printing failed: ", failure);
    // The panel has gone: the user is told why nothing was printed.
    std::string why = failure.empty() ? std::string("the print could not be made") : failure;
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    if (why.back() != '.')
        why += '.';
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(VXSLocalization::stringWithFormat(
        VXSLocalization::localizedStringForKey("The document \"%@\" could not be printed."), { operation->jobTitle() }));
    alert->setInformativeText(why);
    alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
    alert->runModal();
}

std::shared_ptr<ui::PrintOperation> VXDocument::printOperationWithSettings(const base::Value&, std::string* error)
{
    gfx::Image render = m_exportService ? m_exportService->exportImage() : gfx::Image();
    if (!render.isEmpty())
        render = renderInSRGB(render, m_exportService->exportColorProfile());
    if (render.isEmpty()) {
        if (error)
            *error = printErrorDescription();
        return nullptr;
    }
    auto info = printInfo();
    info->setHorizontallyCentered(true);
    info->setVerticallyCentered(true);

    // Equal margins: the largest of the four edges the destination cannot print on.
    const ui::Size paper = info->paperSize();
    const ui::Rect bounds = info->imageablePageBounds();
    const double margin = std::max({ bounds.x(), paper.width - bounds.x() - bounds.width(), bounds.y(),
                                     paper.height - bounds.y() - bounds.height() });
    info->setLeftMargin(margin);
    info->setRightMargin(margin);
    info->setTopMargin(margin);
    info->setBottomMargin(margin);
    info->setHorizontalPagination(ui::PrintingPagination::Fit);
    info->setVerticalPagination(ui::PrintingPagination::Fit);

    auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, render.pixelWidth(), render.pixelHeight()), render);
    auto operation = ui::PrintOperation::printOperationWithView(view, info);
    // The job, and the PDF "Save as PDF" suggests, carry the document's name: its package's
    // once saved, else its photo's.
    const std::string& package = fileURL();
    operation->setJobTitle(!package.empty() ? package.substr(package.find_last_of('/') + 1) : originalImageName());
    operation->printPanel()->setJobStyleHint(ui::PrintPhotoJobStyleHint);
    // "Save as PDF" starts where the last save or export went, as their panels do.
    if (auto controller = VXDocumentController::sharedController())
        operation->printPanel()->setDirectory(controller->lastSavedFileDirectoryURL());
    operation->printPanel()->setOptions(operation->printPanel()->options() | ui::PrintPanelOptions::ShowsOrientation
                                        | ui::PrintPanelOptions::ShowsPaperSize);
    return operation;
}
