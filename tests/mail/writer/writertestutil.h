// Shared helpers of the message writer tests: fixed environment, test data
// paths and byte-for-byte golden comparison with a readable diff.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimeZone>

#include <string>

#include "mail/messagewriter.h"

namespace rozsyl::test {

inline QString TestDataDir() {
    const QByteArray fromEnv = qgetenv("ROZSYL_TEST_DATA");
    return QString::fromUtf8(fromEnv.isEmpty() ? QByteArray(ROZSYL_SOURCE_TEST_DATA) : fromEnv);
}

inline QString AttachmentPath(const char* name) {
    return TestDataDir() + QStringLiteral("/mail/attach/") + QString::fromUtf8(name);
}

// Monday 7 December 2020, 09:05:03 at UTC+1, a Czech locale, a fixed host
// and a fixed Message-ID.
inline WriterEnv FixedEnv() {
    WriterEnv env;
    env.UniqueId = [] { return QByteArray("kih3w0yr.2k9x7f1q0zb5"); };
    env.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
    env.TimeZone = QTimeZone(3600);
    env.Locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
    env.HostName = "writer.test";
    return env;
}

// The bytes with CR, LF, TAB and other controls made visible.
inline std::string Visible(QByteArrayView bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 32 || b >= 127) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// A readable report of where two texts first differ, line by line.
inline std::string LineDiff(const QByteArray& expected, const QByteArray& actual) {
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
    std::string report = "first difference at line " + std::to_string(line + 1) + " (expected " +
                         std::to_string(expected.size()) + " bytes, got " +
                         std::to_string(actual.size()) + ")\n";
    for (qsizetype k = std::max<qsizetype>(0, line - 2); k < line; ++k) {
        report += "    " + Visible(want[k]) + "\\n\n";
    }
    for (qsizetype k = line; k < std::min(line + 3, want.size()); ++k) {
        report += "  - " + Visible(want[k]) + (k + 1 < want.size() ? "\\n" : "") + "\n";
    }
    for (qsizetype k = line; k < std::min(line + 3, got.size()); ++k) {
        report += "  + " + Visible(got[k]) + (k + 1 < got.size() ? "\\n" : "") + "\n";
    }
    return report;
}

// Compares with tests/data/mail/<name>.eml byte for byte. With
// ROZSYL_UPDATE_GOLDEN=1 in the environment the file is written instead.
inline void ExpectGolden(const char* name, const QByteArray& actual) {
    const QString path =
        TestDataDir() + QStringLiteral("/mail/") + QString::fromUtf8(name) + QStringLiteral(".eml");
    QFile file(path);
    if (qEnvironmentVariableIntValue("ROZSYL_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing golden file " << path.toStdString();
    const QByteArray expected = file.readAll();
    EXPECT_TRUE(expected == actual) << path.toStdString() << ": " << LineDiff(expected, actual);
}

}  // namespace rozsyl::test
