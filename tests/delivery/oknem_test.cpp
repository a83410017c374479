// Delivery through mail-client windows: the three link layouts, the own
// address, one window for all or one per recipient in batches with the pause
// question, the length limit, and links that cannot be opened. Links are
// recorded by a fake opener in place of the desktop's handler, and once
// through the real stand-in with a recording script.
#include "delivery/oknem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

#include "config/inifile.h"
#include "config/testenv.h"
#include "support/fakedeliveryui.h"
#include "support/qtapp.h"

namespace rozsyl {
namespace {

using testing::ScopedEnv;

// Footer that follows the body in percent-encoded form; the expected links carry it only when
// identifikace is true.
const QString kFooter =
    QStringLiteral("%0D%0A--%0D%0AGenerated with Rozsyl.%0D%0AInfo: www.rozsyl.example");
const QString kSubject = QStringLiteral("Tema & vic");
// Space becomes %20 and the ampersand %26, so the subject cannot start a new query field of the
// link.
const QString kSubjectInLink = QStringLiteral("Tema%20%26%20vic");
// %email% is the placeholder for addresses. With one window for all it becomes every checked
// address followed by "; ". With one window per recipient it becomes just that recipient's
// address, as the batch tails show.
const QString kBody = QStringLiteral("Ahoj %email%\r\nkonec");
// Exact text expected in the error box when a link is over the length limit.
const QString kLongMessage =
    QStringLiteral("Zpráva posílaná touto metodou nesmí být delší jak 2048 znaků (se vším).");

// One setting of section oknem.
struct Setting {
    const char* key;
    QString value;
};

// A test with its own settings file, a fixed clock and a recording opener.
class OknemTest {
public:
    // dir_ is declared before env_, so the temporary directory exists when env_ points ROZSYL_INI
    // at a file inside it; reordering the members would break this.
    OknemTest() : env_("ROZSYL_INI", dir_.filePath(QStringLiteral("rozsyl.ini"))) {
        // The fixed clock and C locale make %date% and %time% expand to known text.
        textEnv_.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        textEnv_.Locale = QLocale::c();
    }

    // Must run before Send, because Send reads the settings through a fresh TIniFile from the same
    // ROZSYL_INI file.
    void Configure(const QList<Setting>& settings) {
        TIniFile ini;
        for (const Setting& s : settings) {
            ini.WriteString(QString(keys::kOknem), QString::fromLatin1(s.key), s.value);
        }
    }

    bool Send(const test::FakeMailList& list, const QString& body, const QString& subject,
              bool identifikace) {
        OknemSeams seams;
        seams.env = &textEnv_;
        seams.open = [this](const QString& link) {
            // Questions shown since the last window go into the walk first.
            FlushBoxes();
            links.append(link);
            const QString to =
                QUrl::fromPercentEncoding(link.section(QLatin1Char('?'), 0, 0).mid(7).toUtf8());
            // Opening fails only for To parts listed in failFor; the walk then marks them with
            // "!".
            const bool ok = !failFor.contains(to);
            walk.append(ok ? to : to + QStringLiteral("!"));
            return ok;
        };
        const bool result = Send_Oknem(list, body, subject, identifikace,
                                       OknemSettings::Read(TIniFile()), ui, seams);
        // Catches boxes shown after the last window, such as the final pause when the last batch
        // is full.
        FlushBoxes();
        return result;
    }

    test::FakeDeliveryUi ui;
    QStringList links;
    // The run as the user sees it: the To part of each window ("!" when it
    // could not open), "?" for each pause and "E" for each error box.
    QStringList walk;
    // Matched against the decoded To part, so a bcc or cc recipient cannot be made to fail; only
    // the address before '?' can.
    QStringList failFor;  // To parts whose window cannot open

private:
    // Boxes shown since the last window: "?" for the pause, "E" for an error.
    void FlushBoxes() {
        while (seenBoxes_ < ui.boxes.size()) {
            walk.append(ui.boxes.at(seenBoxes_++).icon == BoxIcon::Question ? QStringLiteral("?")
                                                                            : QStringLiteral("E"));
        }
    }

    QTemporaryDir dir_;
    ScopedEnv env_;
    // This version string is what %rozsyl% expands to, as "Rozsyl v.1.14.6".
    TextEnv textEnv_{QStringLiteral("1.14.6")};
    qsizetype seenBoxes_ = 0;
};

// The unchecked middle entry shows that index 1 is skipped in links and highlights, while indexes
// stay those of the full list.
test::FakeMailList ThreeWithOneUnchecked() {
    return {{QStringLiteral("a@x.example"), true},
            {QStringLiteral("skip@x.example"), false},
            {QStringLiteral("b@x.example"), true}};
}

// ---- One window for everybody -------------------------------------------

struct LayoutRow {
    const char* name;
    QList<Setting> settings;
    bool identifikace;
    QStringList links;
    bool result;
};
// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.name; }

class AllAtOnceLayouts : public ::testing::TestWithParam<LayoutRow> {};

const QString kJoinedBody =
    QStringLiteral("&body=Ahoj%20a%40x.example%3B%20b%40x.example%3B%20%0D%0Akonec");

TEST_P(AllAtOnceLayouts, OpensTheLinkOfTheChosenField) {
    const LayoutRow& row = GetParam();
    OknemTest t;
    t.Configure(row.settings);
    EXPECT_EQ(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, row.identifikace), row.result);
    EXPECT_EQ(t.links, row.links);
    // One window for all raises no box in any layout; the box texts are printed on failure.
    EXPECT_TRUE(t.ui.boxes.isEmpty()) << t.ui.BoxTexts().join(u'|').toStdString();
}

// In bcc and cc layouts the subject follows '&', because the query already begins with that field.
const QString kTail = QStringLiteral("&Subject=") + kSubjectInLink + kJoinedBody;

INSTANTIATE_TEST_SUITE_P(
    Settings, AllAtOnceLayouts,
    ::testing::Values(
        LayoutRow{"defaults_put_recipients_in_bcc_after_the_placeholder_address",
                  {},
                  true,
                  {QStringLiteral("mailto:jmeno@domena.example?bcc=a@x.example,b@x.example") +
                   kTail + kFooter},
                  true},
        LayoutRow{"bcc_without_own_address_starts_with_the_question_mark",
                  {{"adresa", QStringLiteral("0")}},
                  false,
                  {QStringLiteral("mailto:?bcc=a@x.example,b@x.example") + kTail},
                  true},
        LayoutRow{"komu_puts_own_address_and_recipients_in_to",
                  {{"skryta", QStringLiteral("0")},
                   {"komu", QStringLiteral("1")},
                   {"adresaE", QStringLiteral("me@y.example")}},
                  false,
                  {QStringLiteral("mailto:me@y.example,a@x.example,b@x.example?Subject=") +
                   kSubjectInLink + kJoinedBody},
                  true},
        LayoutRow{"komu_without_own_address",
                  {{"skryta", QStringLiteral("0")},
                   {"komu", QStringLiteral("1")},
                   {"adresa", QStringLiteral("0")}},
                  false,
                  {QStringLiteral("mailto:a@x.example,b@x.example?Subject=") + kSubjectInLink +
                   kJoinedBody},
                  true},
        LayoutRow{
            "kopie_puts_recipients_in_cc",
            {{"skryta", QStringLiteral("0")}, {"kopie", QStringLiteral("1")}},
            false,
            {QStringLiteral("mailto:jmeno@domena.example?cc=a@x.example,b@x.example") + kTail},
            true},
        LayoutRow{
            "skryta_wins_over_komu_and_kopie",
            {{"komu", QStringLiteral("1")}, {"kopie", QStringLiteral("1")}},
            false,
            {QStringLiteral("mailto:jmeno@domena.example?bcc=a@x.example,b@x.example") + kTail},
            true},
        LayoutRow{"komu_wins_over_kopie",
                  {{"skryta", QStringLiteral("0")},
                   {"komu", QStringLiteral("1")},
                   {"kopie", QStringLiteral("1")},
                   {"adresa", QStringLiteral("0")}},
                  false,
                  {QStringLiteral("mailto:a@x.example,b@x.example?Subject=") + kSubjectInLink +
                   kJoinedBody},
                  true},
        LayoutRow{"no_field_chosen_opens_nothing_and_succeeds",
                  {{"skryta", QStringLiteral("0")}},
                  true,
                  {},
                  true},
        LayoutRow{"negative_okna_opens_nothing_and_fails",
                  {{"okna", QStringLiteral("-1")}},
                  true,
                  {},
                  false}),
    [](const ::testing::TestParamInfo<LayoutRow>& row) { return std::string(row.param.name); });

TEST(AllAtOnce, HighlightRunsTwiceOverTheCheckedRecipients) {
    OknemTest t;
    ASSERT_TRUE(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, false));
    // Checked indexes 0 and 2 are highlighted in two passes, while progress is reported once with
    // both done out of two.
    EXPECT_EQ(t.ui.highlights, (QList<int>{0, 2, 0, 2}));
    EXPECT_EQ(t.ui.progress, (QList<QPair<int, int>>{{2, 2}}));
    // The one window carries every checked recipient.
    EXPECT_EQ(t.ui.outcomes, (QStringList{QStringLiteral("0 ok"), QStringLiteral("2 ok")}));
}

TEST(AllAtOnce, LinkThatCannotOpenFailsTheDelivery) {
    OknemTest t;
    // The placeholder is the To part in the default layout, so its window is the one that fails:
    // Send returns false with no box and no recorded outcome.
    t.failFor = {QStringLiteral("jmeno@domena.example")};
    EXPECT_FALSE(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, false));
    EXPECT_EQ(t.links.size(), 1);
    EXPECT_TRUE(t.ui.boxes.isEmpty());
    EXPECT_TRUE(t.ui.outcomes.isEmpty());
}

TEST(AllAtOnce, SpecialCharactersOfSubjectAndBodyArePercentEncoded) {
    OknemTest t;
    t.Configure({{"adresa", QStringLiteral("0")}});
    // Expected encodings include % as %25, & as %26, # as %23, ? as %3F, + as %2B and č as its
    // UTF-8 bytes %C4%8D. %date%, %time% and %rozsyl% are expanded before encoding.
    ASSERT_TRUE(t.Send({{QStringLiteral("a@x.example"), true}},
                       QStringLiteral("50% & #1 ?+ čas %date% %time% %rozsyl%"),
                       QStringLiteral("A&B #?"), false));
    ASSERT_EQ(t.links.size(), 1);
    EXPECT_EQ(
        t.links.at(0),
        QStringLiteral("mailto:?bcc=a@x.example&Subject=A%26B%20%23%3F&body="
                       "50%25%20%26%20%231%20%3F%2B%20%C4%8Das%20") +
            PercentEncode(QLocale::c().toString(QDate(2024, 3, 5), QLocale::ShortFormat)) +
            QStringLiteral("%20") +
            PercentEncode(QLocale::c().toString(QTime(14, 7, 9), QStringLiteral("HH:mm:ss"))) +
            QStringLiteral("%20Rozsyl%20v.1.14.6"));
}

// The limit counts the link before percent-encoding: "mailto:" is 7, the
// placeholder address with "; " 22, "?bcc=" 5, "a@x.example; " 13,
// "&Subject=" 9, the subject, "&body=" 6, then the body.
constexpr int kFixedPart = 7 + 22 + 5 + 13 + 9 + 6;

struct LimitRow {
    const char* name;
    QChar filler;
    int length;  // counted length of the whole link
    bool opens;
};
void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.name; }

class AllAtOnceLimit : public ::testing::TestWithParam<LimitRow> {};

// Everything but the body is 62 characters plus one for subject "S", so the body fills the rest.
// For 2055 the body is 1992 characters long.
TEST_P(AllAtOnceLimit, LongLinkShowsLongMessageAndStillSucceeds) {
    const LimitRow& row = GetParam();
    OknemTest t;
    const QString subject = QStringLiteral("S");
    // Worked through for each row: 2055 − 62 − 1 = 1992 filler characters, and for 2056 it is
    // 1993.
    const QString body(row.length - kFixedPart - int(subject.size()), row.filler);
    // A refused link still leaves Send returning true; only the error box reports it.
    EXPECT_TRUE(t.Send({{QStringLiteral("a@x.example"), true}}, body, subject, false));
    if (row.opens) {
        EXPECT_EQ(t.links.size(), 1);
        EXPECT_TRUE(t.ui.boxes.isEmpty());
    } else {
        EXPECT_TRUE(t.links.isEmpty());
        ASSERT_EQ(t.ui.boxes.size(), 1);
        EXPECT_EQ(t.ui.boxes.at(0).icon, BoxIcon::Error);
        EXPECT_EQ(t.ui.boxes.at(0).caption, QStringLiteral("Rozsyl: Chyba"));
        EXPECT_EQ(t.ui.boxes.at(0).text, kLongMessage);
    }
}

// The limit falls between 2055 and 2056 counted characters. č counts as one character here,
// although it is six once encoded.
INSTANTIATE_TEST_SUITE_P(
    Lengths, AllAtOnceLimit,
    ::testing::Values(LimitRow{"link_of_2055_opens", u'x', 2055, true},
                      LimitRow{"link_of_2056_is_refused", u'x', 2056, false},
                      LimitRow{"czech_letters_count_once_before_encoding", u'č', 2055, true},
                      LimitRow{"czech_link_of_2056_is_refused", u'č', 2056, false}),
    [](const ::testing::TestParamInfo<LimitRow>& row) { return std::string(row.param.name); });

// Checked over all recipients first: one bad address stops the run with no window for the good
// one.
TEST(AllAtOnce, AddressWithALineBreakIsRefusedBeforeAnyLink) {
    OknemTest t;
    const bool result = t.Send({{QStringLiteral("a@x.example"), true},
                                {QStringLiteral("b@x.example\r\nBcc: c@x.example"), true}},
                               kBody, kSubject, false);
    EXPECT_FALSE(result);
    EXPECT_TRUE(t.links.isEmpty());
    ASSERT_EQ(t.ui.boxes.size(), 1);
    EXPECT_EQ(t.ui.boxes.at(0).icon, BoxIcon::Error);
    // The box shows the control characters escaped as \x0d\x0a rather than as a real line break.
    EXPECT_TRUE(t.ui.boxes.at(0).text.contains(QStringLiteral("b@x.example\\x0d\\x0aBcc")))
        << t.ui.boxes.at(0).text.toStdString();
}

// The own address from adresaE gets the same control-character check as the recipients.
TEST(AllAtOnce, OwnAddressWithAControlCharacterIsRefused) {
    OknemTest t;
    t.Configure({{"adresaE", QStringLiteral("me@y.example\tx")}});
    EXPECT_FALSE(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, false));
    EXPECT_TRUE(t.links.isEmpty());
    EXPECT_EQ(t.ui.boxes.size(), 1);
}

// ---- One window per recipient, in batches --------------------------------

TEST(Batches, EachLayoutCarriesTheOneRecipient) {
    struct Case {
        QList<Setting> settings;
        QString link;
    };
    // In per-recipient windows, %email% is the bare address, with no "; ".
    const QString tail = QStringLiteral("&body=Ahoj%20b%40x.example%0D%0Akonec") + kFooter;
    const QList<Case> cases = {
        {{{"okna", QStringLiteral("5")}},
         QStringLiteral("mailto:jmeno@domena.example?bcc=b@x.example&Subject=") + kSubjectInLink +
             tail},
        {{{"okna", QStringLiteral("5")},
          {"skryta", QStringLiteral("0")},
          {"komu", QStringLiteral("1")}},
         QStringLiteral("mailto:jmeno@domena.example,b@x.example?Subject=") + kSubjectInLink +
             tail},
        {{{"okna", QStringLiteral("5")},
          {"skryta", QStringLiteral("0")},
          {"kopie", QStringLiteral("1")},
          {"adresa", QStringLiteral("0")}},
         QStringLiteral("mailto:?cc=b@x.example&Subject=") + kSubjectInLink + tail},
    };
    // Each case gets its own OknemTest, and so its own settings file. links.at(1) is the window of
    // b, the second checked recipient, because the unchecked entry opens nothing.
    for (const Case& c : cases) {
        OknemTest t;
        t.Configure(c.settings);
        ASSERT_TRUE(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, true));
        ASSERT_EQ(t.links.size(), 2);
        EXPECT_EQ(t.links.at(1), c.link);
    }
}

// %jmeno% becomes the recipient's name, encoded as UTF-8 (á as %C3%A1), or nothing when the row
// gives no name.
TEST(Batches, EachWindowGetsItsRecipientsName) {
    OknemTest t;
    t.Configure({{"okna", QStringLiteral("5")}, {"adresa", QStringLiteral("0")}});
    ASSERT_TRUE(t.Send({{QStringLiteral("a@x.example"), true, QStringLiteral("Jana Nová")},
                        {QStringLiteral("b@x.example"), true}},
                       QStringLiteral("Ahoj %jmeno%"), QStringLiteral("S"), false));
    ASSERT_EQ(t.links.size(), 2);
    EXPECT_EQ(t.links.at(0),
              QStringLiteral("mailto:?bcc=a@x.example&Subject=S&body=Ahoj%20Jana%20Nov%C3%A1"));
    EXPECT_EQ(t.links.at(1), QStringLiteral("mailto:?bcc=b@x.example&Subject=S&body=Ahoj%20"));
}

// With one window for all, %jmeno% expands to nothing, so "[%jmeno%]" becomes "[]", encoded as
// %5B%5D.
TEST(AllAtOnce, OneWindowForEverybodyHasNoName) {
    OknemTest t;
    t.Configure({{"adresa", QStringLiteral("0")}});
    ASSERT_TRUE(t.Send({{QStringLiteral("a@x.example"), true, QStringLiteral("Jana")},
                        {QStringLiteral("b@x.example"), true, QStringLiteral("Petr")}},
                       QStringLiteral("[%jmeno%]"), QStringLiteral("S"), false));
    ASSERT_EQ(t.links.size(), 1);
    EXPECT_TRUE(t.links.at(0).endsWith(QStringLiteral("&body=%5B%5D")))
        << t.links.at(0).toStdString();
}

// walk and highlights are the expected sequences; failFor names To parts whose window fails.
struct WalkRow {
    const char* name;
    int okna;
    QList<test::FakeMailList::Row> rows;
    QStringList failFor;
    QStringList walk;
    QList<int> highlights;
    bool result;
};
void PrintTo(const WalkRow& row, std::ostream* os) { *os << row.name; }

class BatchWalk : public ::testing::TestWithParam<WalkRow> {};

TEST_P(BatchWalk, OpensWindowsAndPausesBetweenBatches) {
    const WalkRow& row = GetParam();
    // Uses the komu layout without the own address, so every To part is exactly one recipient.
    OknemTest t;
    // One recipient per To part makes the walk easy to read.
    t.Configure({{"okna", QString::number(row.okna)},
                 {"skryta", QStringLiteral("0")},
                 {"komu", QStringLiteral("1")},
                 {"adresa", QStringLiteral("0")}});
    t.failFor = row.failFor;
    test::FakeMailList list;
    for (const auto& r : row.rows) list.Add(r.address, r.checked);
    EXPECT_EQ(t.Send(list, QStringLiteral("text"), kSubject, false), row.result);
    EXPECT_EQ(t.walk, row.walk);
    EXPECT_EQ(t.ui.highlights, row.highlights);
    for (const test::ShownBox& box : std::as_const(t.ui.boxes)) {
        // Error boxes are skipped here; every other box must be the pause.
        if (box.text == kLongMessage || box.icon == BoxIcon::Error) continue;
        EXPECT_EQ(box.icon, BoxIcon::Question);
        EXPECT_EQ(box.caption, QStringLiteral("Rozsyl: Okna?"));
        EXPECT_EQ(box.text, QStringLiteral("Mohu pokračovat v další várce oken?"));
        // The pause is shown as a message box without a Yes/No choice, so the run cannot be
        // cancelled from it.
        EXPECT_FALSE(box.question) << "a pause with one OK button, not a Yes/No question";
    }
}

// Builds rows that are all checked, from plain addresses.
QList<test::FakeMailList::Row> Checked(const QStringList& addresses) {
    QList<test::FakeMailList::Row> rows;
    for (const QString& a : addresses) rows.append({a, true});
    return rows;
}

const QString a1 = QStringLiteral("1@x.example");
const QString a2 = QStringLiteral("2@x.example");
const QString a3 = QStringLiteral("3@x.example");
const QString a4 = QStringLiteral("4@x.example");
const QString a5 = QStringLiteral("5@x.example");
// Walk markers for a pause box and an error box.
const QString q = QStringLiteral("?");
const QString e = QStringLiteral("E");

// The rows show the batch rules. A pause follows each batch of okna opened windows, including a
// full last batch, but not a partial one. Unchecked entries are highlighted but do not count
// toward a batch. A window that fails makes the result false but the run goes on. A control
// character ends the run with an error box and false. A too-long link ends it with the long-length
// box but true. In both of those cases the bad recipient is never highlighted.
INSTANTIATE_TEST_SUITE_P(
    Walks, BatchWalk,
    ::testing::Values(
        WalkRow{"batch_of_two_with_five_recipients_asks_twice",
                2,
                Checked({a1, a2, a3, a4, a5}),
                {},
                {a1, a2, q, a3, a4, q, a5},
                {0, 1, 2, 3, 4},
                true},
        WalkRow{"batch_of_two_with_four_recipients_asks_after_the_last_batch_too",
                2,
                Checked({a1, a2, a3, a4}),
                {},
                {a1, a2, q, a3, a4, q},
                {0, 1, 2, 3},
                true},
        WalkRow{"unchecked_items_move_the_highlight_but_do_not_count",
                2,
                {{a1, true}, {a2, false}, {a3, true}, {a4, false}, {a5, true}},
                {},
                {a1, a3, q, a5},
                {0, 1, 2, 3, 4},
                true},
        WalkRow{"batch_larger_than_the_list_never_asks",
                10,
                Checked({a1, a2, a3}),
                {},
                {a1, a2, a3},
                {0, 1, 2},
                true},
        WalkRow{"batch_of_one_asks_after_every_window",
                1,
                Checked({a1, a2}),
                {},
                {a1, q, a2, q},
                {0, 1},
                true},
        WalkRow{"window_that_cannot_open_fails_but_the_others_open",
                2,
                Checked({a1, a2, a3}),
                {a2},
                {a1, a2 + QStringLiteral("!"), q, a3},
                {0, 1, 2},
                false},
        WalkRow{
            "nothing_checked_opens_nothing", 2, {{a1, false}, {a2, false}}, {}, {}, {0, 1}, true},
        WalkRow{"address_with_a_control_character_ends_the_run",
                5,
                Checked({a1, QStringLiteral("2@x.example\nX"), a3}),
                {},
                {a1, e},
                {0},
                false},
        WalkRow{"too_long_link_skips_that_recipient_and_all_after_it",
                5,
                Checked({a1, QString(2100, u'y') + QStringLiteral("@x.example"), a3}),
                {},
                {a1, e},
                {0},
                true}),
    [](const ::testing::TestParamInfo<WalkRow>& row) { return std::string(row.param.name); });

// Progress is reported after each window as checked windows done out of the checked total: one of
// two, then two of two. Events are processed at least three times in the run.
TEST(Batches, ProgressCountsTheCheckedRecipients) {
    OknemTest t;
    t.Configure({{"okna", QStringLiteral("3")}});
    ASSERT_TRUE(t.Send(ThreeWithOneUnchecked(), kBody, kSubject, false));
    EXPECT_EQ(t.ui.progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_GE(t.ui.processEvents, 3);
}

// The first window opens, then the long second link raises the length message. Send still returns
// true.
TEST(Batches, TooLongLinkShowsLongMessage) {
    OknemTest t;
    t.Configure({{"okna", QStringLiteral("5")}});
    EXPECT_TRUE(t.Send({{a1, true}, {QString(2100, u'y') + QStringLiteral("@x.example"), true}},
                       kBody, kSubject, false));
    EXPECT_EQ(t.links.size(), 1);
    EXPECT_EQ(t.ui.BoxTexts(), QStringList{kLongMessage});
}

// The refused-address box speaks the language in use: the built-in Czech
// text, or the loaded language file's.
TEST(Refusal, RefusedAddressBoxSpeaksTheLanguageInUse) {
    OknemTest t;
    const test::FakeMailList list{{QStringLiteral("a@x.example\nBcc: b@x.example"), true}};
    EXPECT_FALSE(t.Send(list, kBody, kSubject, false));
    ASSERT_EQ(t.ui.boxes.size(), 1);
    EXPECT_TRUE(t.ui.boxes.at(0).text.startsWith(QStringLiteral("Adresa \"a@x.example")))
        << t.ui.boxes.at(0).text.toStdString();
    EXPECT_TRUE(t.ui.boxes.at(0).text.endsWith(
        QStringLiteral("obsahuje konec řádku nebo jiný řídicí znak.")));

    // Once the UI has a string for AddressRefused, its %s is replaced by the refused address in
    // place of the built-in Czech text.
    t.ui.strings.insert(QStringLiteral("AddressRefused"), QStringLiteral("Refused: %s"));
    EXPECT_FALSE(t.Send(list, kBody, kSubject, false));
    ASSERT_EQ(t.ui.boxes.size(), 2);
    EXPECT_TRUE(t.ui.boxes.at(1).text.startsWith(QStringLiteral("Refused: a@x.example")))
        << t.ui.boxes.at(1).text.toStdString();
}

// ---- Through the real stand-in -------------------------------------------

// The desktop's handler replaced by a script that records its one argument
// and fails for links to fail@x.example, as xdg-open fails for a link it
// cannot hand over.
TEST(ShellStandIn, LinksGoToTheOpenCommandAndItsFailureCounts) {
    // The script appends its argument to the log and exits with 4 for any link containing "fail@",
    // so one window of the three fails.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("opened.txt"));
    const QString script = dir.filePath(QStringLiteral("open.sh"));
    testing::WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log.toUtf8() +
                                    "\"\ncase \"$1\" in *fail@*) exit 4;; esac\nexit 0\n");
    // Execute permission for the owner, so the script can be run as the open command.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ScopedEnv open("ROZSYL_OPEN_COMMAND", script);
    ScopedEnv ini("ROZSYL_INI", dir.filePath(QStringLiteral("rozsyl.ini")));
    // okna 1 gives a pause after every window; with three windows, three boxes are expected.
    TIniFile().WriteInteger(keys::kOkna, 1);
    TIniFile().WriteBool(keys::kAdresa, false);

    test::FakeDeliveryUi ui;
    const test::FakeMailList list{{QStringLiteral("ok@x.example"), true},
                                  {QStringLiteral("fail@x.example"), true},
                                  {QStringLiteral("ok2@x.example"), true}};
    // No seams are passed, so the links go to ROZSYL_OPEN_COMMAND. The quote in the body is
    // encoded as %22 and reaches the script intact.
    const bool result = Send_Oknem(list, QStringLiteral("a\"b"), QStringLiteral("s"), false,
                                   OknemSettings::Read(TIniFile()), ui);
    // The second window's failure makes the result false, yet the third link is still opened, as
    // the log shows.
    EXPECT_FALSE(result);
    EXPECT_EQ(testing::ReadBytes(log),
              "mailto:?bcc=ok@x.example&Subject=s&body=a%22b\n"
              "mailto:?bcc=fail@x.example&Subject=s&body=a%22b\n"
              "mailto:?bcc=ok2@x.example&Subject=s&body=a%22b\n");
    EXPECT_EQ(ui.boxes.size(), 3);  // the pause after each window
}

TEST(ShellStandIn, OpenCommandThatCannotStartFails) {
    QTemporaryDir dir;
    // A command that cannot start counts as a failed window. Send returns false, and no box is
    // shown for it.
    ScopedEnv open("ROZSYL_OPEN_COMMAND", dir.filePath(QStringLiteral("missing-program")));
    ScopedEnv ini("ROZSYL_INI", dir.filePath(QStringLiteral("rozsyl.ini")));
    test::FakeDeliveryUi ui;
    const test::FakeMailList list{{QStringLiteral("a@x.example"), true}};
    EXPECT_FALSE(Send_Oknem(list, QStringLiteral("b"), QStringLiteral("s"), false,
                            OknemSettings::Read(TIniFile()), ui));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

}  // namespace
}  // namespace rozsyl
