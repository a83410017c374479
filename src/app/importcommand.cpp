/*
 * Runs the windowless import: reads the file, chooses columns (from the file or from the given
 * column), builds recipients against an empty list, writes the mailing file as UTF-8 and reports
 * to `err`. An EImportError and any other exception are reported with different texts, and both
 * return kImportFailed.
 */
#include "app/importcommand.h"

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "i18n/format.h"
#include "i18n/preklad.h"

namespace rozsyl {

int RunImportCommand(const ImportCommand& command, QTextStream& err, const LangLookup& lang) {
    const QString prefix = QStringLiteral("Rozsyl: ");
    QString columnTitle;
    try {
        const ImportTable table = ReadImportFile(command.file);
        const ImportChoice choice =
            command.column > 0 ? ChooseColumns(table, command.column - 1) : ChooseColumns(table);
        // Set before BuildImport so that a ColumnNoAddresses thrown there can name the column in
        // the handler below.
        columnTitle = ImportColumnTitle(table, choice.header, choice.addressColumn, lang);
        const ImportResult result = BuildImport(table, choice, {});
        TextEncoding encoding = TextEncoding::Utf8;
        WriteMailingFile(command.output, result.recipients, encoding);
        err << prefix << ImportResultText(result, true, lang) << Qt::endl;
        return kImportWritten;
    } catch (const EImportError& e) {
        err << prefix << ImportErrorText(e, command.file, columnTitle, lang) << Qt::endl;
    } catch (const std::exception& e) {
        // The list could not be written.
        err << prefix
            << FormatText(lang(QStringLiteral("ExportWriteError")),
                          {command.output, QString::fromLocal8Bit(e.what())})
            << Qt::endl;
    }
    return kImportFailed;
}

int RunImportCommand(const ImportCommand& command) {
    // The translation file named in the settings; its texts are looked up in the MainApp section.
    const TPreklad preklad(TIniFile().ReadString(keys::kTrans));
    QTextStream err(stderr);
    return RunImportCommand(command, err, [&preklad](const QString& key) {
        return preklad.LangString(key, QStringLiteral("MainApp"));
    });
}

}  // namespace rozsyl
