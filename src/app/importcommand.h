// "rozsyl --import FILE [--import-column N] --output LIST": a mailing file
// from a CSV or vCard file, with no window, for jobs that rebuild their list
// from an exported spreadsheet before they send.
#pragma once

#include <QString>
#include <QTextStream>

#include "app/importer.h"

namespace rozsyl {

struct ImportCommand {
    QString file;
    // The address column, counted from 1; 0 chooses it from the file.
    int column = 0;
    QString output;
};

// Exit statuses: the list was written, or it was not and `err` says why.
enum ImportStatus { kImportWritten = 0, kImportFailed = 3 };

// Imports `command.file` into a new list (every recipient checked) written
// as the mailing file `command.output`, which is replaced. Messages go to
// `err` in the language of `lang`; nothing is written on a failure.
int RunImportCommand(const ImportCommand& command, QTextStream& err, const LangLookup& lang);

// The same with the language file named in the settings, messages on
// standard error.
int RunImportCommand(const ImportCommand& command);

}  // namespace rozsyl
