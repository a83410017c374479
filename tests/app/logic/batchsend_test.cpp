// The unattended send without a window: what it loads, what it hands the
// delivery, what stops it before anything is sent, and what it records.
#include "app/batchsend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

#include "config/inifile.h"
#include "config/testenv.h"

namespace rozsyl {
namespace {

struct BatchRow {
    const char* name;
    const char* message;  // the message file's bytes; nullptr: no such file
    bool attachmentExists;
    bool addressesGo;          // the answer to addresses that cannot work
    const char* expectedCall;  // what the delivery got; "" when not called
    SendInputProblem problem;
    SendStop stop;
};
// gtest finds this overload and prints a row by its name rather than by its fields.
void PrintTo(const BatchRow& row, std::ostream* out) { *out << row.name; }

class BatchSendTest : public ::testing::TestWithParam<BatchRow> {};

TEST_P(BatchSendTest, LoadsChecksAndSends) {
    const BatchRow& row = GetParam();
    QTemporaryDir dir;
    // Every file, the ini and the state directory live in the temporary directory, so runs never
    // share them.
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    const testing::ScopedEnv ini("ROZSYL_INI", path("rozsyl.ini"));
    const testing::ScopedEnv state("XDG_STATE_HOME", path("state"));
    testing::WriteBytes(path("rozsyl.ini"), "[Config]\noknem=0\nsmtp=1\n");
    // In the first row's expected call, only the two entries flagged 1, including "bad", reach the
    // delivery; the entry flagged 0 does not.
    testing::WriteBytes(path("list.txt"), "a@x.cz;1;A\r\nbad;1;B\r\nc@x.cz;0;C\r\n");
    if (row.message) testing::WriteBytes(path("message.txt"), row.message);
    if (row.attachmentExists) testing::WriteBytes(path("a.pdf"), "%PDF");

    QString call;
    BatchOptions options;
    options.params = {QStringLiteral("-runc"), path("list.txt"), path("message.txt"),
                      path("a.pdf")};
    // Answering false stops the run with BadAddresses before the delivery is called.
    options.addressProblems = [&row](const QList<AddressProblem>&) { return row.addressesGo; };
    SendDeliveries deliveries;
    deliveries.smtp = [&call](const TMailList& list, const QString& body, const QString& subject,
                              const SendSettings&, DeliveryUi& ui) {
        QStringList to;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Checked(i)) {
                to << list.Address(i);
                ui.RecipientAccepted(i);
            }
        call = subject + u'|' + body + u'|' + to.join(u',') + u'|' +
               ui.CmdLineAttachmentFiles().join(u',').section(u'/', -1);
        return true;
    };
    options.deliveries = deliveries;
    BatchUi boxes;
    BatchSend run(boxes, std::move(options));
    run.Run();

    EXPECT_EQ(call, QString::fromUtf8(row.expectedCall));
    EXPECT_EQ(run.FirstInputProblem(), row.problem);
    EXPECT_EQ(run.LastSend().stop, row.stop);
    // Two of the three list entries are flagged 1, and the count is still 2 in the rows whose send
    // stops at its input.
    EXPECT_EQ(run.LastSend().Total(), 2);
    // Index 1 is the second list entry, "bad;1;B", whose name field is B.
    EXPECT_EQ(run.NameOf(1), QStringLiteral("B"));
    // As the window's close, the run records the language file in use.
    EXPECT_TRUE(testing::ReadBytes(path("rozsyl.ini")).contains("Trans="));
}

// In the first row, the message's first line becomes the subject and the rest becomes the body,
// without its final CR LF. The literal is split after \xA0 because otherwise "b" would continue
// the hex escape.
const BatchRow kBatchRows[] = {
    {"list-and-message-go-to-the-delivery",
     "S\r\nline 1\r\nno\xC2\xA0"
     "break\r\n",
     true, true, "S|line 1\r\nno break|a@x.cz,bad|a.pdf", SendInputProblem::None, SendStop::None},
    {"missing-message-file-sends-nothing", nullptr, true, true, "", SendInputProblem::MissingFile,
     SendStop::Input},
    {"missing-attachment-sends-nothing", "S\r\nB\r\n", false, true, "",
     SendInputProblem::MissingFile, SendStop::Input},
    {"bad-addresses-stop-the-send", "S\r\nB\r\n", true, false, "", SendInputProblem::BadAddresses,
     SendStop::Input},
};

// Each instance is named from row.name through RowName.
INSTANTIATE_TEST_SUITE_P(Batch, BatchSendTest, ::testing::ValuesIn(kBatchRows),
                         [](const ::testing::TestParamInfo<BatchRow>& row) {
                             return testing::RowName(row.param.name);
                         });

}  // namespace
}  // namespace rozsyl
