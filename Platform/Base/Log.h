#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace base {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Leveled log lines on standard error. A line that names its origin starts with
// "file:line function: " (use the VXLog* macros for that).
class Log {
public:
    static void write(LogLevel level, const std::string& message);
    static void write(LogLevel level, const char* file, int line, const char* function,
                      const std::string& message);

    // Lines below this level are dropped (default Info; SOLVANE_LOG_LEVEL=debug lowers it).
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();

    // Tests capture lines through a sink; an empty sink restores standard error.
    using Sink = std::function<void(LogLevel, const std::string& line)>;
    static void setSink(Sink sink);
};

namespace detail {
template <typename... Args>
std::string concat(Args&&... args)
{
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}
} // namespace detail

} // namespace base

#define VXLogAt(level, ...) \
    ::base::Log::write(level, __FILE__, __LINE__, __func__, ::base::detail::concat(__VA_ARGS__))
#define VXLogDebug(...) VXLogAt(::base::LogLevel::Debug, __VA_ARGS__)
#define VXLogInfo(...) VXLogAt(::base::LogLevel::Info, __VA_ARGS__)
#define VXLogWarning(...) VXLogAt(::base::LogLevel::Warning, __VA_ARGS__)
#define VXLogError(...) VXLogAt(::base::LogLevel::Error, __VA_ARGS__)
