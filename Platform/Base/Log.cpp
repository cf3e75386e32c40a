#include "Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace base {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

Log::Sink& sink()
{
    static Log::Sink s;
    return s;
}

LogLevel initialLevel()
{
    const char* env = std::getenv("SOLVANE_LOG_LEVEL");
    if (env == nullptr) return LogLevel::Info;
    if (std::strcmp(env, "debug") == 0) return LogLevel::Debug;
    if (std::strcmp(env, "warning") == 0) return LogLevel::Warning;
    if (std::strcmp(env, "error") == 0) return LogLevel::Error;
    return LogLevel::Info;
}

std::atomic<int>& levelStore()
{
    static std::atomic<int> level{static_cast<int>(initialLevel())};
    return level;
}

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

void Log::write(LogLevel level, const std::string& message)
{
    if (static_cast<int>(level) < levelStore().load()) return;
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        sink()(level, message);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", levelName(level), message.c_str());
}

void Log::write(LogLevel level, const char* file, int line, const char* function,
                const std::string& message)
{
    std::string text = std::string(baseName(file)) + ":" + std::to_string(line) + " " + function + ": " + message;
    write(level, text);
}

void Log::setMinimumLevel(LogLevel level) { levelStore().store(static_cast<int>(level)); }

LogLevel Log::minimumLevel() { return static_cast<LogLevel>(levelStore().load()); }

void Log::setSink(Sink s)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(s);
}

} // namespace base
