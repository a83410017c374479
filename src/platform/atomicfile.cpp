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
    // commit() flushes the temporary file and renames it over the old one;
    // until then the old file is untouched.
    if (!file.commit()) return AtomicWriteFailure{true, file.errorString()};
    return std::nullopt;
}

}  // namespace rozsyl
