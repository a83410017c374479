// Where the message writer puts its bytes: a connection, a program's standard
// input, or a buffer in a test.
#pragma once

#include <QByteArray>
#include <string_view>

namespace rozsyl {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

// Collects everything in memory; for tests and small messages.
class ByteArraySink : public ByteSink {
public:
    void Write(std::string_view bytes) override {
        data.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QByteArray data;
};

}  // namespace rozsyl
