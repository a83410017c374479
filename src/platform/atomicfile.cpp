#include "platform/atomicfile.h"

#include <QSaveFile>

namespace rozsyl {

std::optional<AtomicWriteFailure> WriteFileAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return AtomicWriteFailure{false, file.errorString()};
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        AtomicWriteFailure failure{false, file.errorString()};
        file.cancelWriting();
        return failure;
    }
    // write() only fills Qt's buffer, and commit() does not look at the
    // result of its own flush: a full disk (ENOSPC) or a file-size limit
    // would rename a short temporary file over the old one. Flush here and
    // check, so the old file stays untouched when the bytes did not all land.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        AtomicWriteFailure failure{false, file.errorString()};
        file.cancelWriting();
        return failure;
    }
    // commit() syncs the temporary file to disk and renames it over the old
    // one; until then the old file is untouched.
    if (!file.commit()) return AtomicWriteFailure{true, file.errorString()};
    return std::nullopt;
}

}  // namespace rozsyl
