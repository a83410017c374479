// The version check against a small HTTP server of the test's own on
// 127.0.0.1: the answers of the server's body format, redirects, and the
// error box when no answer comes.
#include "update/verze.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "platform/textlines.h"
#include "rozsyl/buildinfo.h"
#include "support/fakedeliveryui.h"
#include "support/qtapp.h"
#include "update/httpserver.h"

namespace rozsyl {
namespace {

// The check's boxes go where a delivery's go.
MainUi& Boxes(test::FakeDeliveryUi& ui) { return static_cast<DeliveryUi&>(ui); }

// The check's texts as the window gives them: from its LangString.
TextLookup Texts(const test::FakeDeliveryUi& ui) {
    // Captures ui by reference, so the lookup is valid only while that FakeDeliveryUi lives. Each
    // test uses it within the call it is passed to.
    return [&ui](const QString& key) { return ui.LangString(key); };
}

// The captions and texts below are the ones expected when ui.strings is left empty, which the
// table tests do.
const QString kCaption = QStringLiteral("Rozsyl: Nová verze?");
const QString kErrorCaption = QStringLiteral("Rozsyl: Chyba");
const QString kUpToDate = QStringLiteral("Používáte aktuální (1.14.6) verzi.");
const QString kError = QStringLiteral("Nepodařilo se zjistit informace na Internetu.");
// The new-version box: the heading ends with LF CR, then every line gets CR LF.
const QString kNewHeading = QStringLiteral(
    "Na Internetu je k dispozici nová verze programu Rozsyl!\n\r\r\n"
    "Co je v Rozsylu nového?\r\n");

// A 200 response with no extra headers, sized by HttpResponse.
QByteArray Ok(const QByteArray& body) { return test::HttpResponse("200 OK", {}, body); }

// The version sits on the line after the start marker, and one change line, "Opravena chyba",
// comes before the end marker. That is why kNewWithChange lists exactly that line.
QByteArray SixLines(const QByteArray& version) {
    return "Nejaky text\r\n+rozsyl+\r\n" + version + "\r\nOpravena chyba\r\n-rozsyl-\r\nkonec\r\n";
}

// Shows the one box a check ends in.
struct Shown {
    BoxIcon icon;
    QString caption;
    QString text;
};

// One case of the table: the raw answers the server gives per target, the one box expected, and
// the targets in the order the server must see them.
struct CheckRow {
    const char* name;
    // target -> raw response; "{port}" is the server's port.
    QList<QPair<QString, QByteArray>> answers;
    Shown expected;
    // Each target is rebuilt below into "GET target HTTP/1.1" before being compared with the
    // server's request lines.
    QStringList requests;  // request targets in order
};

// Makes gtest print the row's name rather than dumping its bytes.
void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }

class VersionCheck : public ::testing::TestWithParam<CheckRow> {};

TEST_P(VersionCheck, ShowsItsOneBox) {
    const CheckRow& row = GetParam();
    test::TinyHttpServer server;
    for (const auto& [target, raw] : row.answers) server.Answer(target, raw);
    test::FakeDeliveryUi ui;

    VersionCheckOptions options;
    options.url = server.Url(QStringLiteral("/?rozsyl"));
    // The short limit keeps the silent-server row, which waits for the whole timeout, at about 1.5
    // s.
    options.timeoutMs = 1500;
    // Allows three redirects to be followed, which the loop row relies on.
    options.maxRedirects = 3;
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);

    // Exactly one box must come out of every check. On failure, all box texts are joined into the
    // message.
    ASSERT_EQ(ui.boxes.size(), 1) << ui.BoxTexts().join(u'|').toStdString();
    const test::ShownBox& box = ui.boxes.at(0);
    EXPECT_EQ(box.icon, row.expected.icon);
    EXPECT_EQ(box.caption, row.expected.caption);
    EXPECT_EQ(box.text, row.expected.text);
    // No answer of the version check asks the user anything.
    EXPECT_FALSE(box.question);
    QStringList expectedRequests;
    for (const QString& target : row.requests) {
        expectedRequests.append(QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.1"));
    }
    // Comparing the full list also checks how many requests were made, so a row that expects one
    // request fails if the check retried or followed a redirect it should not have.
    EXPECT_EQ(server.requests, expectedRequests);
}

const Shown kUpToDateBox{BoxIcon::Information, kCaption, kUpToDate};
const Shown kErrorBox{BoxIcon::Error, kErrorCaption, kError};
// The box for a newer version built by SixLines: the heading followed by its one change line with
// CR LF.
const Shown kNewWithChange{BoxIcon::Information, kCaption,
                           kNewHeading + QStringLiteral("Opravena chyba\r\n")};
const QString kRozsyl = QStringLiteral("/?rozsyl");

// Worked cases: the redirect loop expects four requests, the first plus the three that
// maxRedirects allows, and then the error box. A connection closed without bytes expects two,
// because of the client's resend. The oversized row adds kVersionMaxBodyBytes bytes after a valid
// body, so the body is larger than that limit.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionCheck,
    ::testing::Values(
        CheckRow{"six_line_body_with_the_running_version_is_up_to_date",
                 {{kRozsyl, Ok(SixLines("1.14.6.0"))}},
                 kUpToDateBox,
                 {kRozsyl}},
        CheckRow{"six_line_body_with_another_version_lists_the_change",
                 {{kRozsyl, Ok(SixLines("1.15.0.0"))}},
                 kNewWithChange,
                 {kRozsyl}},
        CheckRow{"version_with_a_trailing_blank_counts_as_new",
                 {{kRozsyl, Ok(SixLines("1.14.6.0 "))}},
                 kNewWithChange,
                 {kRozsyl}},
        CheckRow{"three_number_version_counts_as_new",
                 {{kRozsyl, Ok(SixLines("1.14.6"))}},
                 kNewWithChange,
                 {kRozsyl}},
        CheckRow{"start_marker_in_capitals_is_recognised",
                 {{kRozsyl, Ok("x\n+ROZSYL+\n1.14.6.0\n-Rozsyl-\n")}},
                 kUpToDateBox,
                 {kRozsyl}},
        CheckRow{"lines_end_at_cr_lf_or_crlf",
                 {{kRozsyl, Ok("x\r+rozsyl+\n1.15.0.0\r\na\rb\nc\r\n-rozsyl-\rz")}},
                 {BoxIcon::Information, kCaption, kNewHeading + QStringLiteral("a\r\nb\r\nc\r\n")},
                 {kRozsyl}},
        CheckRow{"without_markers_the_first_line_is_the_version",
                 {{kRozsyl, Ok("1.14.6.0\r\nmore\r\n")}},
                 kUpToDateBox,
                 {kRozsyl}},
        CheckRow{"without_markers_a_new_version_shows_the_rest",
                 {{kRozsyl, Ok("2.0.0.0\r\nmore\r\n")}},
                 {BoxIcon::Information, kCaption, kNewHeading + QStringLiteral("more\r\n")},
                 {kRozsyl}},
        CheckRow{
            "utf8_change_lines_arrive_as_text",
            {{kRozsyl, Ok("+rozsyl+\n1.15.0.0\nPřidána čeština\n-rozsyl-\n")}},
            {BoxIcon::Information, kCaption, kNewHeading + QStringLiteral("Přidána čeština\r\n")},
            {kRozsyl}},
        CheckRow{"error_status_with_a_body_is_read_as_an_answer",
                 {{kRozsyl, test::HttpResponse("404 Not Found", {}, SixLines("1.14.6.0"))}},
                 kUpToDateBox,
                 {kRozsyl}},
        CheckRow{
            "location_header_is_followed_whatever_the_status",
            {{kRozsyl, test::HttpResponse("200 OK", {"Location: http://127.0.0.1:{port}/moved"},
                                          "stale\r\n")},
             {QStringLiteral("/moved"), Ok(SixLines("1.14.6.0"))}},
            kUpToDateBox,
            {kRozsyl, QStringLiteral("/moved")}},
        CheckRow{"redirect_chain_is_followed_to_its_end",
                 {{kRozsyl, test::HttpResponse("302 Found",
                                               {"Location:   http://127.0.0.1:{port}/a  "}, "")},
                  {QStringLiteral("/a"),
                   test::HttpResponse("301 Moved", {"Location: http://127.0.0.1:{port}/b"}, "")},
                  {QStringLiteral("/b"), Ok(SixLines("1.15.0.0"))}},
                 kNewWithChange,
                 {kRozsyl, QStringLiteral("/a"), QStringLiteral("/b")}},
        CheckRow{
            "lower_case_location_is_not_followed",
            {{kRozsyl, test::HttpResponse("302 Found", {"location: http://127.0.0.1:{port}/moved"},
                                          SixLines("1.14.6.0"))},
             {QStringLiteral("/moved"), Ok(SixLines("1.15.0.0"))}},
            kUpToDateBox,
            {kRozsyl}},
        CheckRow{"redirect_loop_ends_in_the_error_box",
                 {{kRozsyl, test::HttpResponse("302 Found",
                                               {"Location: http://127.0.0.1:{port}/?rozsyl"}, "")}},
                 kErrorBox,
                 {kRozsyl, kRozsyl, kRozsyl, kRozsyl}},
        CheckRow{"redirect_to_a_local_file_is_refused",
                 {{kRozsyl, test::HttpResponse("302 Found", {"Location: file:///etc/hostname"},
                                               SixLines("1.14.6.0"))}},
                 kErrorBox,
                 {kRozsyl}},
        CheckRow{
            "silent_server_ends_in_the_error_box_after_the_time_limit", {}, kErrorBox, {kRozsyl}},
        // The client sends an idempotent request once more when the
        // connection closes before any byte of a response.
        CheckRow{"connection_closed_without_a_response_is_no_answer",
                 {{kRozsyl, QByteArray()}},
                 kErrorBox,
                 {kRozsyl, kRozsyl}},
        CheckRow{"body_cut_short_is_no_answer",
                 {{kRozsyl, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n+rozsyl+\r\n"}},
                 kErrorBox,
                 {kRozsyl}},
        CheckRow{"oversized_body_is_no_answer",
                 {{kRozsyl, Ok(SixLines("1.14.6.0") + QByteArray(kVersionMaxBodyBytes, 'x'))}},
                 kErrorBox,
                 {kRozsyl}},
        CheckRow{"empty_body_carries_no_version", {{kRozsyl, Ok("")}}, kErrorBox, {kRozsyl}},
        CheckRow{"start_marker_as_the_last_line_carries_no_version",
                 {{kRozsyl, Ok("x\r\n+rozsyl+\r\n")}},
                 kErrorBox,
                 {kRozsyl}}),
    [](const ::testing::TestParamInfo<CheckRow>& row) { return std::string(row.param.name); });

TEST(VersionCheckConnection, RefusedConnectionEndsInTheErrorBox) {
    // A port that was free a moment ago and has no listener now.
    quint16 port = 0;
    {
        // The probe is destroyed at the end of the block, so the port it got is free again and
        // nothing listens on it when the check connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    test::FakeDeliveryUi ui;
    VersionCheckOptions options;
    // The connection is refused instead of timing out, yet it ends in the same error box.
    options.url = QStringLiteral("http://127.0.0.1:%1/?rozsyl").arg(port);
    options.timeoutMs = 1500;
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).icon, BoxIcon::Error);
    EXPECT_EQ(ui.boxes.at(0).caption, kErrorCaption);
    EXPECT_EQ(ui.boxes.at(0).text, kError);
}

TEST(VersionCheckConnection, UrlComesFromTheEnvironmentAndAsksForRozsyl) {
    test::TinyHttpServer server;
    server.Answer(kRozsyl, Ok(SixLines("1.14.6.0")));
    // Here no options are passed, so the URL is read from ROZSYL_VERSION_URL.
    qputenv("ROZSYL_VERSION_URL", server.Url(kRozsyl).toUtf8());
    test::FakeDeliveryUi ui;
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui));
    // The variable is removed before the assertions, so a failed ASSERT cannot leave it set for
    // later tests.
    qunsetenv("ROZSYL_VERSION_URL");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text, kUpToDate);
    // Only the path with "?rozsyl" is requested, exactly once.
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("GET /?rozsyl HTTP/1.1")});
}

TEST(VersionCheckConnection, BuiltInUrlIsTheVersionHost) {
    qunsetenv("ROZSYL_VERSION_URL");
    // The expected URL is built from the build's host constant, so the test holds for builds with
    // and without one.
    const QString host = QString::fromUtf8(buildinfo::kVersionHost);
    // A build without a version host has no URL at all.
    EXPECT_EQ(
        VersionCheckUrl(),
        host.isEmpty() ? QString() : QStringLiteral("http://") + host + QStringLiteral("/?rozsyl"));
    // When options are not set, the timeout is 15 s.
    EXPECT_EQ(VersionCheckOptions().timeoutMs, 15000);
}

struct SourceRow {
    const char* name;
    const char* url;
    bool source;
};
void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.name; }

class UpdateSource : public ::testing::TestWithParam<SourceRow> {};

// The rows show that hosts under the reserved "example" name, in any case and with a trailing dot,
// count as no source, while "example.com" and a loopback address do.
TEST_P(UpdateSource, OnlyAHostThatCanAnswerCounts) {
    EXPECT_EQ(HasUpdateSource(QString::fromUtf8(GetParam().url)), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UpdateSource,
    ::testing::Values(
        SourceRow{"no_url", "", false},
        SourceRow{"example_host", "http://www.rozsyl.example/?rozsyl", false},
        SourceRow{"example_in_capitals_with_dot", "http://ROZSYL.EXAMPLE./?rozsyl", false},
        SourceRow{"bare_example", "http://example/?rozsyl", false},
        SourceRow{"local_server", "http://127.0.0.1:8080/?rozsyl", true},
        SourceRow{"real_looking_host", "http://www.rozsyl.cz/?rozsyl", true},
        SourceRow{"example_com_is_a_real_domain", "http://example.com/?rozsyl", true}),
    [](const ::testing::TestParamInfo<SourceRow>& p) { return std::string(p.param.name); });

// Without an update source nobody is asked: the check after a send shows
// nothing, the menu's check says that the build has no update source.
TEST(VersionCheckWithoutSource, AutomaticCheckIsSilentAndTheMenuSaysWhy) {
    test::TinyHttpServer server;
    server.Answer(kRozsyl, Ok(SixLines("1.15.0.0")));
    VersionCheckOptions options;
    // This URL has no update source, so this call never asks the server answering below.
    options.url = QStringLiteral("http://www.rozsyl.example/?rozsyl");
    // An automatic check without a source shows no box at all.
    options.automatic = true;
    test::FakeDeliveryUi ui;
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);
    EXPECT_TRUE(ui.boxes.isEmpty());

    options.automatic = false;
    // The same ui is reused, so the single box counted next also proves that the automatic call
    // above added none.
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).icon, BoxIcon::Information);
    EXPECT_EQ(ui.boxes.at(0).caption, QStringLiteral("Rozsyl: Nová verze?"));
    EXPECT_EQ(ui.boxes.at(0).text,
              QStringLiteral("Tato sestava programu nemá zdroj informací o nových verzích."));
    // Neither call reached the server.
    EXPECT_TRUE(server.requests.isEmpty());
}

// A build with a host behaves as before: the automatic check shows its box.
TEST(VersionCheckWithoutSource, AutomaticCheckWithASourceShowsItsBox) {
    test::TinyHttpServer server;
    server.Answer(kRozsyl, Ok(SixLines("1.14.6.0")));
    VersionCheckOptions options;
    options.url = server.Url(kRozsyl);
    options.automatic = true;
    test::FakeDeliveryUi ui;
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text, kUpToDate);
}

TEST(VersionCheckTexts, LanguageFileTextsApplyAtEachCheck) {
    test::TinyHttpServer server;
    server.Answer(kRozsyl, Ok(SixLines("1.14.6.0")));
    test::FakeDeliveryUi ui;
    // These keys override the default title and up-to-date text. "%s" receives the running version
    // in its shown form.
    ui.strings.insert(QStringLiteral("NewVerTitle"), QStringLiteral("New version"));
    ui.strings.insert(QStringLiteral("UsingActualVer"), QStringLiteral("You use %s."));
    VersionCheckOptions options;
    options.url = server.Url(kRozsyl);
    TestujVerzi(QStringLiteral("1.14.6.0"), Boxes(ui), Texts(ui), options);
    ASSERT_EQ(ui.boxes.size(), 1);
    // The title from the strings is wrapped as "Rozsyl: " + title + "?".
    EXPECT_EQ(ui.boxes.at(0).caption, QStringLiteral("Rozsyl: New version?"));
    EXPECT_EQ(ui.boxes.at(0).text, QStringLiteral("You use 1.14.6."));
}

struct AdrRow {
    const char* name;
    QStringList headers;
    QString expected;
};
void PrintTo(const AdrRow& row, std::ostream* os) { *os << row.name; }

class DejAdrTable : public ::testing::TestWithParam<AdrRow> {};

// The rows show the matching rules: the first header beginning exactly with "Location:",
// case-sensitive and not inside another name, gives its value with blanks and tabs trimmed.
// Without such a header the result is empty.
TEST_P(DejAdrTable, FindsTheRedirectTarget) {
    EXPECT_EQ(DejAdr(GetParam().headers), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DejAdrTable,
    ::testing::Values(AdrRow{"no_location_is_empty", {QStringLiteral("Server: x")}, QString()},
                      AdrRow{"no_headers_is_empty", {}, QString()},
                      AdrRow{"first_header",
                             {QStringLiteral("Location: http://a.example/")},
                             QStringLiteral("http://a.example/")},
                      AdrRow{"later_header",
                             {QStringLiteral("Server: x"),
                              QStringLiteral("Location: http://b.example/")},
                             QStringLiteral("http://b.example/")},
                      AdrRow{"blanks_and_tabs_around_are_removed",
                             {QStringLiteral("Location: \t http://c.example/ \t")},
                             QStringLiteral("http://c.example/")},
                      AdrRow{"no_blank_after_the_colon",
                             {QStringLiteral("Location:http://d.example/")},
                             QStringLiteral("http://d.example/")},
                      AdrRow{"lower_case_name_is_not_a_redirect",
                             {QStringLiteral("location: http://e.example/")},
                             QString()},
                      AdrRow{"name_inside_another_header_is_not_a_redirect",
                             {QStringLiteral("Content-Location: http://f.example/")},
                             QString()},
                      AdrRow{"first_of_two_wins",
                             {QStringLiteral("Location: http://g.example/"),
                              QStringLiteral("Location: http://h.example/")},
                             QStringLiteral("http://g.example/")}),
    [](const ::testing::TestParamInfo<AdrRow>& row) { return std::string(row.param.name); });

struct AnswerRow {
    const char* name;
    const char* body;
    VersionAnswer::Kind kind;
    const char* version;
    QStringList changes;
};

class ReadVersionAnswerTable : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(ReadVersionAnswerTable, ReadsTheLines) {
    const AnswerRow& row = GetParam();
    const VersionAnswer answer =
        ReadVersionAnswer(SplitTextLines(QString::fromUtf8(row.body)), QStringLiteral("1.14.6.0"));
    EXPECT_EQ(answer.kind, row.kind);
    EXPECT_EQ(answer.version, QString::fromUtf8(row.version));
    EXPECT_EQ(answer.changes, row.changes);
}

// A start marker on the last line and an empty body both give NoVersion. Without markers, the
// first line is the version and the remaining lines are the changes. Without an end marker, the
// changes run to the end of the body.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadVersionAnswerTable,
    ::testing::Values(
        AnswerRow{"empty_body", "", VersionAnswer::Kind::NoVersion, "", {}},
        AnswerRow{"marker_as_last_line", "x\n+rozsyl+\n", VersionAnswer::Kind::NoVersion, "", {}},
        AnswerRow{"running_version",
                  "+rozsyl+\n1.14.6.0\na\n-rozsyl-\n",
                  VersionAnswer::Kind::Current,
                  "1.14.6.0",
                  {}},
        AnswerRow{"without_markers_the_first_line",
                  "1.15.0.0\na\nb\n",
                  VersionAnswer::Kind::Different,
                  "1.15.0.0",
                  {QStringLiteral("a"), QStringLiteral("b")}},
        // The version follows the first start marker, the change lines the
        // last one; they end at the first end marker after them.
        AnswerRow{"two_start_markers",
                  "+rozsyl+\n1.15\na\n+ROZSYL+\n1.16\nb\n-rozsyl-\nc\n-rozsyl-\n",
                  VersionAnswer::Kind::Different,
                  "1.15",
                  {QStringLiteral("b")}},
        AnswerRow{"end_marker_missing",
                  "+rozsyl+\n1.15\na\nb",
                  VersionAnswer::Kind::Different,
                  "1.15",
                  {QStringLiteral("a"), QStringLiteral("b")}}),
    [](const ::testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rozsyl
