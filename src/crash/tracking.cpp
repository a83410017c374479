#include "crash/tracking.h"

#define BOOST_STACKTRACE_LINK
#include <cxxabi.h>
#include <dlfcn.h>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace/frame.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace rozsyl {

namespace {

std::atomic<bool> g_tracking{false};

// The last few throws of this thread, so that an exception thrown and caught
// inside a destructor during unwinding does not hide the one being reported.
constexpr int kRingSize = 8;
thread_local TThrowTrace t_ring[kRingSize];
thread_local unsigned t_next = 0;

__attribute__((noinline)) void Record(void* object, const std::type_info* type,
                                      const void* address) {
    TThrowTrace& trace = t_ring[t_next % kRingSize];
    ++t_next;
    // Skip this function and the hook itself.
    const std::size_t written =
        boost::stacktrace::safe_dump_to(2, trace.frames, sizeof(trace.frames));
    int count = static_cast<int>(written);
    while (count > 0 && trace.frames[count - 1] == nullptr) --count;
    trace.count = count;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    trace.whenMs = std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    trace.type = type;
    trace.object = object;
    trace.address = address;
}

}  // namespace

void StartExceptionTracking() { g_tracking.store(true, std::memory_order_relaxed); }
void StopExceptionTracking() { g_tracking.store(false, std::memory_order_relaxed); }
bool ExceptionTrackingActive() { return g_tracking.load(std::memory_order_relaxed); }

std::optional<TThrowTrace> ThrowTraceOf(std::exception_ptr error) {
    if (!error) return std::nullopt;
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The most-derived object is what the throw allocated.
        object = dynamic_cast<const void*>(&e);
        type = &typeid(e);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    for (unsigned i = 1; i <= kRingSize && i <= t_next; ++i) {
        const TThrowTrace& trace = t_ring[(t_next - i) % kRingSize];
        if (trace.count == 0 || trace.type == nullptr) continue;
        // The object's address alone could be a freed one reused.
        const bool same = type && *trace.type == *type && (!object || trace.object == object);
        if (same) return trace;
    }
    return std::nullopt;
}

QStringList ListCallStack(const TThrowTrace& trace) {
    QStringList lines;
    for (int i = 0; i < trace.count; ++i) {
        // Each frame holds a return address; the call itself is one byte
        // earlier, and after a call that never returns (the throw) the
        // return address may already belong to the next function.
        const auto address = reinterpret_cast<std::uintptr_t>(trace.frames[i]);
        const boost::stacktrace::frame frame(
            reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address - 1));
        lines << QStringLiteral("%1# %2 %3")
                     .arg(i, 2)
                     .arg(QString::asprintf("%p", trace.frames[i]))
                     .arg(QString::fromStdString(boost::stacktrace::to_string(frame)));
    }
    return lines;
}

QString ErrorClassName(std::exception_ptr error) {
    const std::type_info* type = nullptr;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        type = &typeid(e);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    if (!type) return QStringLiteral("(unknown)");
    return QString::fromStdString(boost::core::demangle(type->name()));
}

}  // namespace rozsyl

// The throw hook: every `throw` of the program and of the libraries it loads
// reaches the C++ runtime through __cxa_throw. This definition comes first in
// the symbol lookup, records the stack and hands the throw on to the next
// definition (the runtime's, or a sanitizer's that then calls the runtime's).
// GCC declares the function itself with void* for the type argument.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (rozsyl::g_tracking.load(std::memory_order_relaxed))
        rozsyl::Record(object, static_cast<const std::type_info*>(type),
                       __builtin_return_address(0));
    if (!next) std::abort();
    next(object, type, destroy);
    __builtin_unreachable();
}
