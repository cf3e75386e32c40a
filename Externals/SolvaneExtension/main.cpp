// SolvaneExtension: runs the editing extension the way the photo library runs it. It hands
// the extension one photo and a folder for the result, shows the editor (or runs it
// headless), optionally makes a scripted edit, ends the session and keeps what the
// extension hands back: the rendered TIFF and, beside it, the adjustment data.

#include "Application.h"
#include "Backend.h"
#include "FileManager.h"
#include "LaunchOptions.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "PhotoEditingViewController.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "VXExifInfo.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* const kUsage = R"(Usage: SolvaneExtension [options] --input PHOTO --output FOLDER

Hands PHOTO to the editing extension as the photo library does and keeps what comes back
in FOLDER: RenderedContent.tiff and AdjustmentData.plist. Without --finish the session
ends when the editor's window closes.

Options:
  --input PHOTO         the photo to edit
  --output FOLDER       where the rendered photo and its adjustment data go
  --exposure STOPS      once the photo has loaded, add an Exposure filter set to STOPS
  --finish              end the session as soon as the photo has loaded (and been edited)
  --finish-at-once      end the session before the photo has loaded
  --headless            show no window
  -h, --help            print this help and quit

Exit status: 0 when the extension handed back a rendered photo, 1 when the edit failed,
2 for a wrong command line.
)";

constexpr const char* kAdjustmentDataFileName = "AdjustmentData.plist";
constexpr double kLoadLimitSeconds = 300;

struct Script {
    std::string input;
    std::string output;
    std::optional<double> exposure;
    bool finish = false;
    bool finishAtOnce = false;
};

std::optional<Script> parseScript(const std::vector<std::string>& arguments, std::string& error)
{
    Script script;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                error = a + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        std::string text;
        if (a == "--input") {
            if (!value(script.input))
                return std::nullopt;
        } else if (a == "--output") {
            if (!value(script.output))
                return std::nullopt;
        } else if (a == "--exposure") {
            if (!value(text))
                return std::nullopt;
            char* end = nullptr;
            double stops = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(stops >= -5 && stops <= 5)) {
                error = "--exposure takes a number of stops from -5 to 5";
                return std::nullopt;
            }
            script.exposure = stops;
        } else if (a == "--finish") {
            script.finish = true;
        } else if (a == "--finish-at-once") {
            script.finishAtOnce = true;
        } else {
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    if (script.input.empty() || script.output.empty()) {
        error = "--input and --output are needed";
        return std::nullopt;
    }
    return script;
}

// The scripted edit: an Exposure filter on the active layer.
bool applyExposure(const std::shared_ptr<VXMainModelProtocol>& model, double stops)
{
    auto processor = model ? model->imageProcessor() : nullptr;
    auto layer = processor ? processor->activeLayer() : nullptr;
    auto provider = processor ? processor->effectsProvider() : nullptr;
    if (!layer || !provider || !processor->canAddNewFilters())
        return false;
    auto exif = processor->exifInfo();
    auto filter = provider->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", exif && exif->isRaw, processor);
    if (!filter)
        return false;
    layer->addLayer(filter);
    for (const auto& effect : filter->effects())
        if (auto parameter = effect->parameterWithIdentifier("Exposure")) {
            parameter->setValue(stops);
            return true;
        }
    return false;
}

bool isReadyForEditing(const PhotoEditingViewController& controller)
{
    auto model = controller.mainModel();
    auto state = model ? model->appState() : nullptr;
    return controller.isContentLoaded() && state && state->currentMode() == kVXModeMain;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    display::LaunchOptions options = display::LaunchOptions::parse(argc, argv);
    std::string error = options.error;
    std::optional<Script> script;
    if (error.empty())
        script = parseScript(options.arguments, error);
    if (!script) {
        std::fprintf(stderr, "SolvaneExtension: %s\nTry 'SolvaneExtension --help' for more information.\n",
                     error.c_str());
        return 2;
    }
    if (!base::FileManager::isDirectory(script->output)
        && !base::FileManager::createDirectory(script->output, true, &error)) {
        std::fprintf(stderr, "SolvaneExtension: the output folder cannot be made: %s\n", error.c_str());
        return 1;
    }
    // What an earlier session left is not this session's answer.
    const std::string adjustmentPath = script->output + "/" + kAdjustmentDataFileName;
    base::FileManager::removeItem(adjustmentPath);

    auto backend = display::Backend::start(options);
    auto app = ui::Application::shared();
    if (backend->isHeadless()) {
        ui::Alert::setUnansweredReporter([](const ui::Alert& alert) {
            std::fprintf(stderr, "SolvaneExtension: %s %s\n", alert.messageText().c_str(),
                         alert.informativeText().c_str());
            ui::Application::shared()->setExitStatus(1);
        });
    }

    int status = 1;
    bool finished = false;
    bool edited = false;
    auto controller = std::make_shared<PhotoEditingViewController>();
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 1200, 780 });
    window->setContentView(controller->view());
    window->center();
    window->makeKeyAndOrderFront();

    auto finish = [&] {
        if (finished)
            return;
        finished = true;
        controller->finishContentEditingWithCompletionHandler(
            [&status, &adjustmentPath, app](const std::shared_ptr<PHContentEditingOutput>& output) {
                auto data = output ? output->adjustmentData() : nullptr;
                if (output && data && base::FileManager::fileExists(output->renderedContentURL())) {
                    base::Value stored = base::Value::Dictionary();
                    stored.set("formatIdentifier", data->formatIdentifier());
                    stored.set("formatVersion", data->formatVersion());
                    stored.set("data", base::Value(base::Value::Data(data->data())));
                    std::string writeError;
                    if (base::PropertyList::writeFile(stored, adjustmentPath, base::PropertyList::Format::XML,
                                                      &writeError)) {
                        std::printf("%s\n", output->renderedContentURL().c_str());
                        status = 0;
                    } else {
                        std::fprintf(stderr, "SolvaneExtension: the adjustment data cannot be kept: %s\n",
                                     writeError.c_str());
                    }
                } else {
                    std::fprintf(stderr, "SolvaneExtension: the edit failed; the photo stays as it was\n");
                }
                std::fflush(stdout);
                app->terminate();
                app->stop();
            });
    };

    controller->startContentEditingWithInput(std::make_shared<PHContentEditingInput>(script->input, script->output),
                                             gfx::Image());
    if (script->finishAtOnce) {
        base::RunLoop::main().post(finish);
    } else if (script->finish || script->exposure) {
        auto start = std::chrono::steady_clock::now();
        auto check = std::make_shared<std::function<void()>>();
        *check = [&, check, start] {
            if (app->isTerminated())
                return;
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!isReadyForEditing(*controller)) {
                if (elapsed > kLoadLimitSeconds) {
                    std::fprintf(stderr, "SolvaneExtension: the photo did not load\n");
                    finish();
                } else {
                    base::RunLoop::main().scheduleAfter(0.05, *check);
                }
                return;
            }
            if (script->exposure && !edited) {
                edited = true;
                if (!applyExposure(controller->mainModel(), *script->exposure))
                    std::fprintf(stderr, "SolvaneExtension: the exposure could not be changed\n");
                // The engine takes the change in first; the session ends once it is idle again.
                base::RunLoop::main().scheduleAfter(0.05, *check);
                return;
            }
            auto processor = controller->mainModel()->imageProcessor();
            if (processor && processor->isProcessing()) {
                base::RunLoop::main().scheduleAfter(0.05, *check);
                return;
            }
            if (script->finish)
                finish();
        };
        base::RunLoop::main().scheduleAfter(0.05, *check);
    }
    // Closing the editor's window ends the session too, as the library's Done would.
    auto closing = base::NotificationCenter::defaultCenter().addObserver(ui::WindowWillCloseNotification, window,
                                                                         [&](const base::Notification&) { finish(); });
    int code = backend->run();
    ui::Alert::setUnansweredReporter(nullptr);
    // The session is over and its answer written: like the extension process the host
    // ends, this one ends here without taking the editor's objects apart one by one.
    std::fflush(stdout);
    std::fflush(stderr);
    // A photo that could not be loaded ends the session with the document's own status.
    if (code == 0 && app->exitStatus() == VXDocument::kExtensionLoadFailedExitStatus)
        status = app->exitStatus();
    std::_Exit(code != 0 ? code : status);
}
