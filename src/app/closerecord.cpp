#include "app/closerecord.h"

#include <exception>
#include <functional>

#include "config/inifile.h"

namespace rozsyl {

QStringList RecordAtEnd(const QString& languageFile, const QString& mailingFile) {
    QStringList failures;
    const auto write = [&failures](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            if (!failures.contains(why)) failures << why;
        }
    };
    TIniFile ini;
    const QString config = QStringLiteral("Config");
    write([&] { ini.WriteString(config, QStringLiteral("Trans"), languageFile); });
    if (ini.ReadBool(config, QStringLiteral("posledni"), false) && !mailingFile.isEmpty())
        write([&] { ini.WriteString(config, QStringLiteral("1"), mailingFile); });
    ini.UpdateFile();
    return failures;
}

}  // namespace rozsyl
