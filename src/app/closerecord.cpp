/*
 * Records the language file in use and, when the kPosledni setting reads true and a mailing file
 * is given, the last mailing file, collecting each distinct failure reason.
 */
#include "app/closerecord.h"

#include <exception>
#include <functional>

#include "config/inifile.h"
#include "config/settingskeys.h"

namespace rozsyl {

QStringList RecordAtEnd(const QString& languageFile, const QString& mailingFile) {
    QStringList failures;
    // Each write goes through this wrapper, so a throwing key doesn't skip the next one; a reason
    // already collected is not added twice.
    const auto write = [&failures](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            if (!failures.contains(why)) failures << why;
        }
    };
    TIniFile ini;
    write([&] { ini.WriteString(keys::kTrans, languageFile); });
    if (ini.ReadBool(keys::kPosledni) && !mailingFile.isEmpty())
        write([&] { ini.WriteString(keys::kLastFile, mailingFile); });
    ini.UpdateFile();
    return failures;
}

}  // namespace rozsyl
