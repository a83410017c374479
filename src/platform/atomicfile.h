// Writes a whole file so that a failure at any point leaves the old file
// exactly as it was: the bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over the old one.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace rozsyl {

struct AtomicWriteFailure {
    // The rename at the end failed (the bytes themselves were written).
    bool atCommit = false;
    // The system's reason.
    QString reason;
};

// Nothing on success; callers raise their own error, naming the file.
std::optional<AtomicWriteFailure> WriteFileAtomically(const QString& path, QByteArrayView bytes);

}  // namespace rozsyl
