// A DeliveryUi for tests: the boxes and dialogs of FakeUi, plus recorders
// for the progress highlight and the progress count, the texts of the built-in
// string table (or overrides) and a settable command line.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <initializer_list>

#include "delivery/deliveryui.h"
#include "support/fakeui.h"

namespace rozsyl::test {

class FakeDeliveryUi : public FakeUi, public DeliveryUi {
public:
    // MainUi, answered by FakeUi.
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override {
        FakeUi::MessageBox(icon, caption, text);
    }
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override {
        return FakeUi::Question(icon, caption, text);
    }
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override {
        return FakeUi::OpenFileName(filter, defaultSuffix, folder);
    }
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override {
        return FakeUi::SaveFileName(filter, defaultSuffix, folder);
    }
    QStringList OpenFileNames(const QString& filter, const QString& folder) override {
        return FakeUi::OpenFileNames(filter, folder);
    }
    void ProcessEvents() override { FakeUi::ProcessEvents(); }

    // The text of `strings[key]` when set, else the built-in Czech text.
    QString LangString(const QString& key) const override;
    void Popojed(int index) override;
    void Progress(int done, int total) override;
    QString ProgramVersionText() const override { return programVersion; }
    bool CmdLineAttachments() const override { return !attachmentFiles.isEmpty(); }
    QStringList CmdLineAttachmentFiles() const override { return attachmentFiles; }
    void AddressRefused(const QString& reason) override { refusedAddresses.append(reason); }
    void RecipientAccepted(int row) override { outcomes.append(QStringLiteral("%1 ok").arg(row)); }
    void RecipientRefused(int row, int code, const QString& reason) override {
        outcomes.append(QStringLiteral("%1 refused %2 %3").arg(row).arg(code).arg(reason));
    }
    void RecipientUnknown(int row, const QString&) override {
        outcomes.append(QStringLiteral("%1 unknown").arg(row));
    }
    void Notice(const QString& text) override { notices.append(text); }

    // True once `stopAfterAccepted` (when 0 or more) recipients are
    // accepted.
    bool StopRequested() const override {
        return stopAfterAccepted >= 0 &&
               outcomes.filter(QStringLiteral(" ok")).size() >= stopAfterAccepted;
    }

    // The box texts shown, in order (captions and icons stay in `boxes`).
    QStringList BoxTexts() const;

    QMap<QString, QString> strings;
    QString programVersion = QStringLiteral("1.14.6");
    QStringList attachmentFiles;      // the command line's attachments
    QList<int> highlights;            // every Popojed, in order
    QList<QPair<int, int>> progress;  // every Progress(done, total), in order
    QStringList refusedAddresses;     // every AddressRefused reason, in order
    // Every recipient's outcome as told: "row ok", "row refused code reason",
    // "row unknown", in order.
    QStringList outcomes;
    int stopAfterAccepted = -1;
    QStringList notices;  // every Notice, in order
    // Called on every Popojed, after it is recorded (e.g. to check a server
    // or a fake shell at that moment).
    std::function<void(int)> onPopojed;
};

// A fixed recipient list: address, check mark and name per row.
class FakeMailList : public TMailList {
public:
    struct Row {
        Row(QString a, bool c = true, QString n = QString())
            : address(std::move(a)), checked(c), name(std::move(n)) {}
        QString address;
        bool checked = true;
        QString name;
    };
    FakeMailList() = default;
    FakeMailList(std::initializer_list<Row> rows) : rows_(rows) {}

    void Add(const QString& address, bool checked = true, const QString& name = QString()) {
        rows_.append({address, checked, name});
    }
    int Count() const override { return static_cast<int>(rows_.size()); }
    QString Address(int i) const override { return rows_.at(i).address; }
    bool Checked(int i) const override { return rows_.at(i).checked; }
    QString Name(int i) const override { return rows_.at(i).name; }

private:
    QList<Row> rows_;
};

}  // namespace rozsyl::test
