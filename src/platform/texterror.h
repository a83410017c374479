// An error whose message is a text of the string table: the key, and the
// values its "%s" placeholders take in turn. The English message of what()
// stands where no text lookup is at hand (a log, a test); what the user sees
// is the text of the key in the language in use (i18n/errortext.h).
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace rozsyl {

class ETextError : public std::runtime_error {
public:
    // `suffix` follows the filled text as it is, in every language (a
    // program's own error output); `english` already ends with it.
    ETextError(QString key, QStringList args, const QString& english, QString suffix = {})
        : std::runtime_error(english.toStdString()),
          key_(std::move(key)),
          args_(std::move(args)),
          suffix_(std::move(suffix)) {}

    const QString& Key() const { return key_; }
    const QStringList& Args() const { return args_; }
    const QString& Suffix() const { return suffix_; }

private:
    QString key_;
    QStringList args_;
    QString suffix_;
};

}  // namespace rozsyl
