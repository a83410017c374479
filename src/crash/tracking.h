// Exception tracking: the call stack of every exception is recorded at the
// moment it is thrown (addresses only, per thread), and listed as text only
// when a report asks for it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>
#include <typeinfo>

namespace rozsyl {

// What the throw hook recorded for one exception.
struct TThrowTrace {
    static constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames] = {};
    int count = 0;
    // Wall-clock time of the throw, milliseconds since the epoch.
    std::int64_t whenMs = 0;
    const std::type_info* type = nullptr;
    const void* object = nullptr;
    // The return address inside the function that threw.
    const void* address = nullptr;
};

// Starts and stops recording; while stopped the hook only forwards the throw.
void StartExceptionTracking();
void StopExceptionTracking();
bool ExceptionTrackingActive();

// The trace the calling thread recorded for `error`, when it is one of the
// last few thrown on this thread.
std::optional<TThrowTrace> ThrowTraceOf(std::exception_ptr error);

// The recorded frames as text lines, one per frame: number, address,
// function and, where the debug information has them, source file and line.
QStringList ListCallStack(const TThrowTrace& trace);

// The class name of the error, demangled ("std::runtime_error").
QString ErrorClassName(std::exception_ptr error);

}  // namespace rozsyl
