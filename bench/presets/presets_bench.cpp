// Reading large inputs: preset packs of 1 000, 10 000 and 100 000 presets installed (read,
// checked and written), and property lists of 10^4, 10^5 and 10^6 keys read in the XML and
// binary formats. Each size reports its time and the peak memory it took above what the
// process held before (peak_MB), so that both can be seen to grow in step with the input:
// ten times the presets or keys should cost about ten times the time and memory.

#include "FileManager.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "VXCoreStorage.h"
#include "VXPresetService.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// The process's resident memory now and at its peak since the last reset, in kB.
long statusKB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

// Returns freed memory to the system and starts a new peak from what is resident now.
long resetPeak()
{
    malloc_trim(0);
    if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
    return statusKB("VmRSS");
}

void reportPeak(benchmark::State& state, long baselineKB)
{
    state.counters["peak_MB"] = static_cast<double>(statusKB("VmHWM") - baselineKB) / 1024.0;
}

const std::string& folder()
{
    static const std::string path = base::FileManager::makeTemporaryDirectory("solvane-presets-bench-");
    return path;
}

// One preset as a pack carries it: a filter with one parameter.
base::Value presetFile(std::size_t index)
{
    base::Value value = base::Value::Dictionary();
    value.set("Value", 0.25 + static_cast<double>(index % 100) / 100.0);
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Exposure", value);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", parameters);
    base::Value filter = base::Value::Dictionary();
    filter.set("Identifier", "KAVOExposureEffect");
    filter.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { filter });
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", int64_t(1));
    file.set("UUID", "P" + std::to_string(index));
    file.set("Name", "Preset " + std::to_string(index));
    file.set("Amount", 1.0);
    file.set("Preset", preset);
    return file;
}

const std::string& packWithPresets(std::size_t count)
{
    static std::map<std::size_t, std::string> made;
    auto& path = made[count];
    if (path.empty()) {
        base::Value presets = base::Value::Array();
        for (std::size_t i = 0; i < count; ++i)
            presets.append(presetFile(i));
        base::Value pack = base::Value::Dictionary();
        pack.set("FormatVersion", int64_t(1));
        pack.set("Identifier", "Bench" + std::to_string(count));
        pack.set("Name", "Bench");
        pack.set("Presets", presets);
        path = folder() + "/pack-" + std::to_string(count) + ".vxsolpack";
        base::PropertyList::writeFile(pack, path, base::PropertyList::Format::XML);
    }
    return path;
}

const std::string& listWithKeys(std::size_t count, base::PropertyList::Format format)
{
    static std::map<std::pair<std::size_t, int>, std::string> made;
    auto& path = made[{ count, static_cast<int>(format) }];
    if (path.empty()) {
        base::Value dictionary = base::Value::Dictionary();
        auto& entries = dictionary.mutableDictionary();
        for (std::size_t i = 0; i < count; ++i)
            entries.emplace_hint(entries.end(), "thumbnail-" + std::to_string(1000000000 + i), base::Value::Date { double(i) });
        path = folder() + "/keys-" + std::to_string(count) + (format == base::PropertyList::Format::XML ? ".xml" : ".bin")
            + ".plist";
        base::PropertyList::writeFile(dictionary, path, format);
    }
    return path;
}

void BM_InstallPack(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string& pack = packWithPresets(count);
    VXCoreStorage::setContainerDirectory(folder() + "/Container");
    const long baseline = resetPeak();
    for (auto _ : state) {
        std::string error;
        if (!VXPresetService::processPresetPackWithURL(pack, &error))
            state.SkipWithError(error.c_str());
    }
    reportPeak(state, baseline);
    state.counters["presets"] = static_cast<double>(count);
    state.counters["file_MB"] = static_cast<double>(base::FileManager::fileSize(pack).value_or(0)) / (1 << 20);
    base::RunLoop::main().runUntilIdle(); // the install announcements
    VXCoreStorage::setContainerDirectory({});
    base::FileManager::removeItem(folder() + "/Container");
}

void readList(benchmark::State& state, base::PropertyList::Format format)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string& path = listWithKeys(count, format);
    const long baseline = resetPeak();
    for (auto _ : state) {
        std::string error;
        auto value = base::PropertyList::fromFile(path, &error);
        if (!value || value->count() != count)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(value);
    }
    reportPeak(state, baseline);
    state.counters["keys"] = static_cast<double>(count);
    state.counters["file_MB"] = static_cast<double>(base::FileManager::fileSize(path).value_or(0)) / (1 << 20);
}

void BM_ReadXMLPropertyList(benchmark::State& state) { readList(state, base::PropertyList::Format::XML); }
void BM_ReadBinaryPropertyList(benchmark::State& state) { readList(state, base::PropertyList::Format::Binary); }

} // namespace

BENCHMARK(BM_InstallPack)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadXMLPropertyList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadBinaryPropertyList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    base::FileManager::removeItem(folder());
    return 0;
}
