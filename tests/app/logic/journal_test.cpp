// The journal of a mailing: its records, a torn end, the finished mark, the
// removal of old journals, a journal that cannot be written, and the send
// run writing it.
#include "app/journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

#include "app/sendrun.h"
#include "support/fakedeliveryui.h"
#include "support/filesizelimit.h"

namespace rozsyl {
namespace {

// The list path that selects the journal and is written into its header.
const QString kList = QStringLiteral("/home/u/list.txt");
// Fixed UTC clock with milliseconds, so the timestamp format is checked down to ".250Z".
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 42, 7, 250), Qt::UTC);

// Each test gets its own temporary directory; the journal folder is "state/rozsyl" inside it.
class JournalTest : public ::testing::Test {
protected:
    QString Folder() const { return dir_.filePath(QStringLiteral("state/rozsyl")); }
    // The clock lambda captures this and reads now_ at each call, so a test can move the clock
    // after creating the fixture. A store must not outlive the fixture.
    JournalStore Store() const {
        return JournalStore(Folder(), [this] { return now_; });
    }
    // Hash of subject "S", body "B" and no attachments, used by every test that does not build its
    // own.
    QByteArray Hash() const { return MailingHash(QStringLiteral("S"), QStringLiteral("B"), {}); }
    // A journal with one run: `total` recipients, the given records.
    void Write(int total, const QStringList& sent, const QStringList& unknown, bool finished) {
        const JournalStore store = Store();
        Journal journal(store, kList, Hash(),
                        [this](const QString&, const QString& why) { failures_ << why; });
        journal.Begin(total, false);
        for (const QString& a : sent) journal.Accepted(a);
        for (const QString& a : unknown) journal.Unknown(a);
        journal.End(finished);
    }
    // Returns an empty array if the journal file cannot be opened.
    QByteArray Bytes() const {
        QFile f(Store().FileFor(kList, Hash()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Appends raw bytes after the journal's last record, to imitate a write that was cut short.
    // ASSERT_TRUE here returns only from this helper.
    void Append(const QByteArray& bytes) const {
        QFile f(Store().FileFor(kList, Hash()));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }

    QTemporaryDir dir_;
    QDateTime now_ = kNow;
    QStringList failures_;
};

TEST_F(JournalTest, RecordsTheAcceptedAndThoseInDoubt) {
    Write(3, {QStringLiteral("a@x.cz"), QStringLiteral("c%\tweird@x.cz")},
          {QStringLiteral("b@x.cz")}, false);
    const JournalState s = Store().Read(kList, Hash());
    EXPECT_TRUE(s.exists);
    EXPECT_FALSE(s.finished);
    EXPECT_TRUE(s.Unfinished());
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.sent, (QSet<QString>{QStringLiteral("a@x.cz"), QStringLiteral("c%\tweird@x.cz")}));
    EXPECT_EQ(s.unknown, QStringList{QStringLiteral("b@x.cz")});
    EXPECT_EQ(s.last, kNow);
    EXPECT_TRUE(failures_.isEmpty());
    // Text a person can read: the header names the list and the hash.
    const QByteArray bytes = Bytes();
    // The header is tab-separated: "rozsyl-journal", the number 1, the list path and the mailing
    // hash, followed by further fields.
    EXPECT_TRUE(bytes.startsWith("rozsyl-journal\t1\t/home/u/list.txt\t" + Hash() + '\t'));
    // A record starts on its own line: "sent", the UTC timestamp, the address, and a further
    // tab-separated field.
    EXPECT_TRUE(bytes.contains("\nsent\t2026-12-15T09:42:07.250Z\ta@x.cz\t"));
    // '%' and tab in an address are written as %25 and %09, so a tab inside an address cannot
    // split the record's fields.
    EXPECT_TRUE(bytes.contains("\tc%25%09weird@x.cz\t"));
    // The journal folder must not be readable by group or others, nor open to others.
    EXPECT_EQ(
        QFile(Folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());
}

// A journal is found by list path and mailing hash together; changing either one gives a journal
// that does not exist.
TEST_F(JournalTest, AnotherListOrMessageHasItsOwnJournal) {
    Write(3, {QStringLiteral("a@x.cz")}, {}, false);
    const JournalStore store = Store();
    EXPECT_FALSE(store.Read(QStringLiteral("/home/u/other.txt"), Hash()).exists);
    EXPECT_FALSE(
        store.Read(kList, MailingHash(QStringLiteral("S"), QStringLiteral("B2"), {})).exists);
    EXPECT_TRUE(store.Read(kList, Hash()).exists);
}

struct HashRow {
    const char* name;
    const char* subject;
    const char* body;
    // Null means the message has no attachment. The QByteArray default stays distinct from an
    // empty one.
    QByteArray attachment;  // its contents; none when null
    bool same;              // the same hash as subject "S", body "B", attachment "12345"
};
void PrintTo(const HashRow& row, std::ostream* out) { *out << row.name; }

class MailingHashTest : public ::testing::TestWithParam<HashRow> {};

// The base hash uses an attachment of "12345". The same file is then rewritten with the row's
// bytes. The SameMessage row replaces it with five other bytes and expects an equal hash, while a
// sixth byte changes it. "SB" with an empty body must differ from "S" and "B", so the hash keeps
// the two fields apart. Every hash is 64 bytes long.
TEST_P(MailingHashTest, NamesTheMessage) {
    const HashRow& row = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    const auto write = [&file](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write("12345");
    const QByteArray base = MailingHash(QStringLiteral("S"), QStringLiteral("B"), {file});
    if (!row.attachment.isNull()) write(row.attachment);
    QStringList files;
    if (!row.attachment.isNull()) files << file;
    const QByteArray hash =
        MailingHash(QString::fromUtf8(row.subject), QString::fromUtf8(row.body), files);
    EXPECT_EQ(hash == base, row.same);
    EXPECT_EQ(hash.size(), 64);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, MailingHashTest,
    ::testing::Values(HashRow{"SameMessage", "S", "B", QByteArray("54321"), true},
                      HashRow{"OtherSubject", "T", "B", QByteArray("12345"), false},
                      HashRow{"OtherBody", "S", "B\r\n", QByteArray("12345"), false},
                      HashRow{"SubjectAndBodyRunTogether", "SB", "", QByteArray("12345"), false},
                      HashRow{"AttachmentOfOtherSize", "S", "B", QByteArray("123456"), false},
                      HashRow{"NoAttachment", "S", "B", QByteArray(), false}),
    [](const ::testing::TestParamInfo<HashRow>& p) { return std::string(p.param.name); });

struct TornRow {
    const char* name;
    QByteArray tail;  // appended to a journal of one accepted recipient
};
void PrintTo(const TornRow& row, std::ostream* out) { *out << row.name; }

class TornEnd : public JournalTest, public ::testing::WithParamInterface<TornRow> {};

// After a run with one accepted record, the torn tail is dropped on read: nothing extra in sent or
// unknown, and the run is not finished. A resumed run then appends after the tail, and its record
// for b@ is read back alongside a@.
TEST_P(TornEnd, IsIgnored) {
    Write(3, {QStringLiteral("a@x.cz")}, {}, false);
    Append(GetParam().tail);
    const JournalState s = Store().Read(kList, Hash());
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.sent, QSet<QString>{QStringLiteral("a@x.cz")});
    EXPECT_TRUE(s.unknown.isEmpty());
    EXPECT_TRUE(s.Unfinished());

    // The next run appends after it, and its records count.
    const JournalStore store = Store();
    Journal journal(store, kList, Hash(), {});
    journal.Begin(3, true);
    journal.Accepted(QStringLiteral("b@x.cz"));
    journal.End(false);
    EXPECT_EQ(store.Read(kList, Hash()).sent,
              (QSet<QString>{QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")}));
}

// The tails are: a record without its line feed, a record cut in the address, a record whose check
// field does not match, a block of zero bytes ended by a line feed, and a finished mark without a
// check field. None of them may count, so the journal must still read as unfinished.
INSTANTIATE_TEST_SUITE_P(
    Journal, TornEnd,
    ::testing::Values(TornRow{"LineWithoutItsLineFeed",
                              "sent\t2026-12-15T09:43:00.000Z\tb@x.cz\t0123abcd"},
                      TornRow{"CutInTheAddress", "sent\t2026-12-15T09:43:00.000Z\tb@x"},
                      TornRow{"WrongCheck", "sent\t2026-12-15T09:43:00.000Z\tb@x.cz\t00000000\n"},
                      TornRow{"ZerosAfterAPowerCut", QByteArray(4096, '\0') + '\n'},
                      TornRow{"FinishedWithoutItsCheck", "finished\t2026-12-15T09:43:00.000Z\n"}),
    [](const ::testing::TestParamInfo<TornRow>& p) { return std::string(p.param.name); });

// A file holding only part of a header reads as no journal. The next Write must then start the
// file anew with a valid header, not append to the fragment.
TEST_F(JournalTest, TornHeaderStartsTheFileAnew) {
    // The store may not have made the folder yet; it is needed before the fragment can be written.
    QDir().mkpath(Folder());
    QFile f(Store().FileFor(kList, Hash()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("rozsyl-journal\t1\t/home/u/li");
    f.close();
    EXPECT_FALSE(Store().Read(kList, Hash()).exists);
    Write(2, {QStringLiteral("a@x.cz")}, {}, false);
    const JournalState s = Store().Read(kList, Hash());
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.sent, QSet<QString>{QStringLiteral("a@x.cz")});
}

TEST_F(JournalTest, FinishedRunIsMarked) {
    Write(2, {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")}, {}, true);
    JournalState s = Store().Read(kList, Hash());
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(s.Unfinished());

    // A new run to everybody starts from nothing; a resumed one keeps what
    // was recorded.
    const JournalStore store = Store();
    {
        Journal journal(store, kList, Hash(), {});
        // Begin with resume false after a finished run: the earlier records no longer count, only
        // b@ is read back, and the run is unfinished.
        journal.Begin(2, false);
        journal.Accepted(QStringLiteral("b@x.cz"));
        journal.End(false);
    }
    s = store.Read(kList, Hash());
    EXPECT_FALSE(s.finished);
    EXPECT_EQ(s.sent, QSet<QString>{QStringLiteral("b@x.cz")});
    {
        Journal journal(store, kList, Hash(), {});
        // Begin with resume true keeps b@. Adding a@ and ending finished gives two sent records of
        // a total of 2.
        journal.Begin(2, true);
        journal.Accepted(QStringLiteral("a@x.cz"));
        journal.End(true);
    }
    s = store.Read(kList, Hash());
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.sent.size(), 2);
    EXPECT_EQ(s.total, 2);
}

// Unlike the finished case, a run that does not resume after an unfinished one keeps its records.
// Here a@ stays sent and b@ stays in doubt, even though the second run wrote nothing.
TEST_F(JournalTest, RunToEverybodyAfterAnUnfinishedOneKeepsItsRecords) {
    Write(3, {QStringLiteral("a@x.cz")}, {QStringLiteral("b@x.cz")}, false);
    // Sent to everybody again, and the connection failed at once.
    Write(3, {}, {}, false);
    const JournalState s = Store().Read(kList, Hash());
    EXPECT_EQ(s.sent, QSet<QString>{QStringLiteral("a@x.cz")});
    EXPECT_EQ(s.unknown, QStringList{QStringLiteral("b@x.cz")});
    EXPECT_TRUE(s.Unfinished());
}

// An address first recorded in doubt and later accepted leaves the unknown list and counts only as
// sent.
TEST_F(JournalTest, InDoubtThenAcceptedCountsAsSent) {
    Write(2, {}, {QStringLiteral("a@x.cz")}, false);
    const JournalStore store = Store();
    Journal journal(store, kList, Hash(), {});
    journal.Begin(2, true);
    journal.Accepted(QStringLiteral("a@x.cz"));
    journal.End(false);
    const JournalState s = store.Read(kList, Hash());
    EXPECT_TRUE(s.unknown.isEmpty());
    EXPECT_TRUE(s.sent.contains(QStringLiteral("a@x.cz")));
}

struct AgeRow {
    const char* name;
    int days;  // the clock this many days after the journals were written
    bool kept;
};
void PrintTo(const AgeRow& row, std::ostream* out) { *out << row.name; }

class OldJournals : public JournalTest, public ::testing::WithParamInterface<AgeRow> {};

// The journal's modification time is set to the fixed clock, and the clock is then moved forward
// by the row's days. RemoveOld returns how many files it removed: 0 at 0 and 89 days, 1 at 91 and
// 365. The notes.txt file, 400 days old, must survive every row, because it is not a journal.
TEST_P(OldJournals, AreRemovedAfterNinetyDays) {
    Write(2, {QStringLiteral("a@x.cz")}, {}, false);
    const QString file = Store().FileFor(kList, Hash());
    // Written at the clock's time; something else in the folder stays.
    QFile journal(file);
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    ASSERT_TRUE(journal.setFileTime(kNow, QFileDevice::FileModificationTime));
    journal.close();
    const QString other = Folder() + QStringLiteral("/notes.txt");
    QFile notes(other);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    ASSERT_TRUE(notes.setFileTime(kNow.addDays(-400), QFileDevice::FileModificationTime));
    notes.close();

    now_ = kNow.addDays(GetParam().days);
    EXPECT_EQ(Store().RemoveOld(), GetParam().kept ? 0 : 1);
    EXPECT_EQ(QFile::exists(file), GetParam().kept);
    EXPECT_TRUE(QFile::exists(other));
}

INSTANTIATE_TEST_SUITE_P(
    Journal, OldJournals,
    ::testing::Values(AgeRow{"SameDay", 0, true}, AgeRow{"EightyNineDays", 89, true},
                      AgeRow{"NinetyOneDays", 91, false}, AgeRow{"AYear", 365, false}),
    [](const ::testing::TestParamInfo<AgeRow>& p) { return std::string(p.param.name); });

// The send run with a journal: every recipient the delivery reports
// accepted, in doubt (u) or refused, as in sendrun_test's recorder.
class EngineWithJournal : public JournalTest {
protected:
    // Scripted delivery. Each checked row consumes one script letter; unchecked rows are skipped
    // without using one. 'a' reports the row accepted, 'r' refused with 550, and 'u' in doubt and
    // then stops the delivery. Any other letter, or the '.' used once the script runs out, stops
    // it without a report. With "aau" over four checked rows, two are accepted, the third is in
    // doubt and the fourth is never tried.
    SendDelivery Delivery(const QString& script) {
        return [script](const TMailList& list, const QString&, const QString&, const SendSettings&,
                        DeliveryUi& ui) {
            int step = 0;
            for (int i = 0; i < list.Count(); ++i) {
                if (!list.Checked(i)) continue;
                const QChar c = step < script.size() ? script[step] : u'.';
                ++step;
                if (c == u'a') {
                    ui.RecipientAccepted(i);
                } else if (c == u'r') {
                    ui.RecipientRefused(i, 550, QStringLiteral("no such user"));
                } else if (c == u'u') {
                    ui.RecipientUnknown(i, QStringLiteral("Connection closed"));
                    return false;
                } else {
                    return false;
                }
            }
            return true;
        };
    }
    // Sends subject "S" and body "B" by SMTP. The scripted delivery fills the third slot of
    // SendDeliveries, the other two are left empty, and the run writes into the given journal.
    SendResult Run(const TMailList& list, const QString& script, Journal& journal) {
        SendSettings settings;
        settings.method = SendMethod::Smtp;
        const SendDeliveries deliveries{{}, {}, Delivery(script)};
        return RunSend(list, QStringLiteral("S"), QStringLiteral("B"), settings, deliveries, ui_,
                       &journal);
    }

    test::FakeDeliveryUi ui_;
};

TEST_F(EngineWithJournal, RecordsAsTheRunGoesAndResumesFromThere) {
    test::FakeMailList list{{QStringLiteral("a@x.cz")},
                            {QStringLiteral(" b@x.cz ")},
                            {QStringLiteral("c@x.cz"), false},
                            {QStringLiteral("d@x.cz")},
                            {QStringLiteral("e@x.cz")}};
    const JournalStore store = Store();
    {
        Journal journal(store, kList, Hash(), {});
        journal.Begin(CheckedCount(list), false);
        // Recorded the moment the delivery reports it, before it goes on.
        const SendResult result = Run(list, QStringLiteral("aau"), journal);
        EXPECT_EQ(result.CountsText(),
                  QStringLiteral("2 sent, 0 refused, 1 not tried, 1 unknown of 4"));
    }
    JournalState s = store.Read(kList, Hash());
    EXPECT_EQ(s.sent, (QSet<QString>{QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")}));
    EXPECT_EQ(s.unknown, QStringList{QStringLiteral("d@x.cz")});
    EXPECT_EQ(s.total, 4);
    EXPECT_TRUE(s.Unfinished());

    // Resumed over the recorded ones: only e@ is left, and the mailing is
    // then finished; the user's check marks are as they were.
    QSet<QString> skip = s.sent;
    for (const QString& a : s.unknown) skip.insert(a);
    const SkipRecorded view(list, skip);
    {
        Journal journal(store, kList, Hash(), {});
        journal.Begin(s.total, true);
        const SendResult result = Run(view, QStringLiteral("a"), journal);
        EXPECT_EQ(result.CountsText(), QStringLiteral("1 sent, 0 refused, 0 not tried of 1"));
        ASSERT_EQ(result.Total(), 1);
        EXPECT_EQ(result.recipients.at(0).row, 4);
    }
    for (int i : {0, 1, 3, 4}) EXPECT_TRUE(list.Checked(i));
    s = store.Read(kList, Hash());
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.sent.size(), 3);
}

// A refused recipient was tried, so nothing is left to resume: the run is marked finished, but the
// refused address is not recorded as sent.
TEST_F(EngineWithJournal, RefusedRecipientsAreTriedAndNotRecorded) {
    test::FakeMailList list{{QStringLiteral("a@x.cz")}, {QStringLiteral("b@x.cz")}};
    const JournalStore store = Store();
    Journal journal(store, kList, Hash(), {});
    journal.Begin(2, false);
    Run(list, QStringLiteral("ar"), journal);
    const JournalState s = store.Read(kList, Hash());
    EXPECT_EQ(s.sent, QSet<QString>{QStringLiteral("a@x.cz")});
    // Every recipient was tried: nothing to resume.
    EXPECT_TRUE(s.finished);
}

// A plain file named "state" stops the journal folder "state/rozsyl" from being made. The failure
// must be reported once, beginning with the journal's path, while both recipients are still sent
// and Failed() turns true.
TEST_F(EngineWithJournal, UnwritableFolderIsReportedOnceAndTheRunGoesOn) {
    // A file where the folder should be: no one, root included, can make it.
    QFile blocker(dir_.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::FakeMailList list{{QStringLiteral("a@x.cz")}, {QStringLiteral("b@x.cz")}};
    const JournalStore store = Store();
    QStringList reported;
    Journal journal(store, kList, Hash(), [&reported](const QString& file, const QString& why) {
        reported << file + QStringLiteral(": ") + why;
    });
    journal.Begin(2, false);
    const SendResult result = Run(list, QStringLiteral("aa"), journal);
    EXPECT_EQ(result.CountsText(), QStringLiteral("2 sent, 0 refused, 0 not tried of 2"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.at(0).startsWith(store.FileFor(kList, Hash())));
    EXPECT_TRUE(journal.Failed());
}

// Fifty recipients are all accepted by the delivery. The file size limit set in the block allows
// only about 200 more bytes than the journal held after Begin, so writing fails partway. The
// failure must be reported once, and the records written before it must still read back, more than
// 0 and fewer than 50, with no finished mark.
TEST_F(EngineWithJournal, FullDiskIsReportedOnceAndTheRunGoesOn) {
    test::FakeMailList list;
    for (int i = 0; i < 50; ++i) list.Add(QStringLiteral("r%1@x.cz").arg(i));
    const JournalStore store = Store();
    QStringList reported;
    Journal journal(store, kList, Hash(),
                    [&reported](const QString&, const QString& why) { reported << why; });
    journal.Begin(50, false);
    SendResult result;
    {
        // Room for the header, the start and a few records.
        const test::FileSizeLimit limit(
            static_cast<rlim_t>(QFileInfo(journal.File()).size() + 200));
        ASSERT_TRUE(limit.set());
        result = Run(list, QString(50, u'a'), journal);
    }
    EXPECT_EQ(result.Count(RecipientOutcome::Accepted), 50);
    EXPECT_EQ(reported.size(), 1);
    // What was written before the failure still reads back.
    const JournalState s = store.Read(kList, Hash());
    EXPECT_GT(s.sent.size(), 0);
    EXPECT_LT(s.sent.size(), 50);
    EXPECT_FALSE(s.finished);
}

}  // namespace
}  // namespace rozsyl
