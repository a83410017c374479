// What every fuzz target shares: a property check that stops the run, so that
// libFuzzer keeps the input that broke it, and the Qt set-up a target needs.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run with the property that `condition` states when it is false.
// A macro, so that the report names the line of the target.
#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace rozsyl::fuzz {

inline QByteArrayView Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// True when `bytes` holds a CR that is not followed by LF or an LF that does
// not follow a CR.
inline bool HasBareLineBreak(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return true;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    }
    return false;
}

}  // namespace rozsyl::fuzz
