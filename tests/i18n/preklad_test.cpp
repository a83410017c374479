/*
 * Checks TPreklad, the engine that answers LangString(key, section). With no language document it
 * answers from the built-in Czech table and ignores the section. Once SetDocument or a readable
 * file supplies a tree, only that tree answers and keys it lacks come back empty. SampleDocument
 * builds such a tree by hand, so the lookup rules are tested without any parsing. SetTransFileName
 * with a path that does not exist drops the document and returns to the built-in table.
 */
#include "i18n/preklad.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "i18n/strings.h"

namespace rozsyl {
namespace {

QString S(const char16_t* s) { return QStringView(s).toString(); }

// A key element has only attributes; its children are always left empty.
LangElement Key(const char16_t* name, std::vector<std::pair<QString, QString>> attributes) {
    return LangElement{S(name), std::move(attributes), {}};
}

// A language document as the loader would build it:
// <lang app="Rozsyl" text="Hello">
//   <mainapp><sendbtn value="Send"/><ErrorTitle VALUE="Error"/>
//            <NoValue other="x"/><EmptyValue value=""/></mainapp>
//   <Setup><MapiNotPresent value="No MAPI"/></Setup>
// </lang>
LangElement SampleDocument() {
    // The names mix letter cases on purpose: lower-case "mainapp" and "sendbtn", and an upper-case
    // "VALUE" attribute. NoValue has no value attribute and EmptyValue has an empty one.
    LangElement mainApp{S(u"mainapp"),
                        {},
                        {Key(u"sendbtn", {{S(u"value"), S(u"Send")}}),
                         Key(u"ErrorTitle", {{S(u"VALUE"), S(u"Error")}}),
                         Key(u"NoValue", {{S(u"other"), S(u"x")}}),
                         Key(u"EmptyValue", {{S(u"value"), QString()}})}};
    LangElement setup{S(u"Setup"), {}, {Key(u"MapiNotPresent", {{S(u"value"), S(u"No MAPI")}})}};
    // "app" is deliberately the root's first attribute; WhatAppAndSampleText relies on that index.
    return LangElement{S(u"lang"),
                       {{S(u"app"), S(u"Rozsyl")}, {S(u"text"), S(u"Hello")}},
                       {std::move(mainApp), std::move(setup)}};
}

struct LookupRow {
    const char* name;
    const char16_t* key;
    const char16_t* section;
    const char16_t* expected;
};

class DocumentLookupTest : public testing::TestWithParam<LookupRow> {};

TEST_P(DocumentLookupTest, AnswersFromTheDocumentAlone) {
    const LookupRow row = GetParam();
    TPreklad engine;
    engine.SetDocument(QStringLiteral("/lang/en.xml"), SampleDocument());
    EXPECT_EQ(engine.LangString(S(row.key), S(row.section)), S(row.expected));
}

// A loaded document answers alone: a key it lacks, a key from the other section, a missing or
// empty value attribute, and an unknown or empty section all give an empty text, never the
// built-in Czech one.
INSTANTIATE_TEST_SUITE_P(
    Document, DocumentLookupTest,
    testing::Values(LookupRow{"lower_case_section_and_key_match", u"SendBtn", u"MainApp", u"Send"},
                    LookupRow{"attribute_name_ignores_case", u"ErrorTitle", u"MainApp", u"Error"},
                    LookupRow{"setup_section", u"MapiNotPresent", u"Setup", u"No MAPI"},
                    LookupRow{"missing_key_is_empty_not_czech", u"NoRecipients", u"MainApp", u""},
                    LookupRow{"key_in_other_section_is_empty", u"MapiNotPresent", u"MainApp", u""},
                    LookupRow{"missing_value_attribute_is_empty", u"NoValue", u"MainApp", u""},
                    LookupRow{"empty_value_is_empty", u"EmptyValue", u"MainApp", u""},
                    LookupRow{"missing_section_is_empty", u"SendBtn", u"Other", u""},
                    LookupRow{"empty_section_is_empty", u"SendBtn", u"", u""}),
    [](const testing::TestParamInfo<LookupRow>& p) { return std::string(p.param.name); });

// Without a document, MapiPresent gives the same text whether asked in MainApp, Setup or any other
// section.
TEST(TPreklad, WithoutLanguageFileTheTableAnswersWhateverTheSection) {
    TPreklad engine;
    EXPECT_TRUE(engine.FileName().isEmpty());
    EXPECT_EQ(engine.LangString(QStringLiteral("ErrorTitle"), QStringLiteral("MainApp")),
              S(u"Chyba"));
    EXPECT_EQ(engine.LangString(QStringLiteral("MapiNotPresent"), QStringLiteral("Setup")),
              S(u"Odesílací program nebyl nalezen."));
    const QString inMainApp =
        engine.LangString(QStringLiteral("MapiPresent"), QStringLiteral("MainApp"));
    EXPECT_EQ(inMainApp, S(u"Odesílací program nalezen: %s."));
    EXPECT_EQ(engine.LangString(QStringLiteral("MapiPresent"), QStringLiteral("Setup")), inMainApp);
    EXPECT_EQ(engine.LangString(QStringLiteral("MapiPresent"), QStringLiteral("whatever")),
              inMainApp);
}

TEST(TPreklad, WithoutLanguageFileOtherCaseAndUnknownKeysAreEmpty) {
    TPreklad engine;
    // Built-in keys match only in their exact letter case, and window keys such as Body have no
    // built-in text.
    EXPECT_TRUE(
        engine.LangString(QStringLiteral("errortitle"), QStringLiteral("MainApp")).isEmpty());
    EXPECT_TRUE(engine.LangString(QStringLiteral("Body"), QStringLiteral("MainApp")).isEmpty());
}

TEST(TPreklad, EveryBuiltInKeyAnswersThroughTheEngine) {
    TPreklad engine;
    // Passing any section name shows that each key in the table is reachable through the engine,
    // not only through BuiltInString.
    for (int i = 0; i < BuiltInStringCount(); ++i) {
        const QString key = BuiltInStringKey(i).toString();
        EXPECT_EQ(engine.LangString(key, QStringLiteral("MainApp")), BuiltInString(key))
            << key.toStdString();
    }
}

TEST(TPreklad, NameOfMissingFileLeavesTheTableAnswering) {
    TPreklad engine(QStringLiteral("/nonexistent/folder/cs.xml"));
    EXPECT_TRUE(engine.FileName().isEmpty());
    EXPECT_EQ(engine.LangString(QStringLiteral("ErrorTitle"), QStringLiteral("MainApp")),
              S(u"Chyba"));
}

// Once the document is set, NoRecipients is empty; after the name is cleared, the same key gives
// its built-in text again.
TEST(TPreklad, ClearingTheNameStopsConsultingTheDocument) {
    TPreklad engine;
    engine.SetDocument(QStringLiteral("/lang/en.xml"), SampleDocument());
    EXPECT_EQ(engine.FileName(), QStringLiteral("/lang/en.xml"));
    EXPECT_TRUE(
        engine.LangString(QStringLiteral("NoRecipients"), QStringLiteral("MainApp")).isEmpty());
    // A path that does not exist clears the document without throwing.
    engine.SetTransFileName(QStringLiteral("/nonexistent/cs.xml"));
    EXPECT_TRUE(engine.FileName().isEmpty());
    EXPECT_EQ(engine.LangString(QStringLiteral("NoRecipients"), QStringLiteral("MainApp")),
              S(u"V adresáři není žádný příjemce."));
}

// The file's root has no sections, so even keys with a built-in text come back empty.
TEST(TPreklad, ExistingFileIsLoadedAsTheLanguageFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("en.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<lang app=\"Rozsyl\"/>");
    file.close();
    TPreklad engine(path);
    EXPECT_EQ(engine.FileName(), path);
    // The file answers alone: it has no sections, so every text is empty.
    EXPECT_TRUE(
        engine.LangString(QStringLiteral("ErrorTitle"), QStringLiteral("MainApp")).isEmpty());
}

TEST(TPreklad, WhatAppAndSampleText) {
    TPreklad engine;
    // With no document both are empty.
    EXPECT_TRUE(engine.WhatApp().isEmpty());
    EXPECT_TRUE(engine.SampleText().isEmpty());
    engine.SetDocument(QStringLiteral("/lang/en.xml"), SampleDocument());
    EXPECT_EQ(engine.WhatApp(), QStringLiteral("Rozsyl"));
    EXPECT_EQ(engine.SampleText(), QStringLiteral("Hello"));

    LangElement other = SampleDocument();
    // Index 0 is "app" because SampleDocument lists it first.
    other.attributes[0].second = QStringLiteral("rozsyl");
    engine.SetDocument(QStringLiteral("/lang/other.xml"), std::move(other));
    // WhatApp returns the attribute as written, while SampleText stays empty unless the app
    // matches exactly, letter case included.
    EXPECT_EQ(engine.WhatApp(), QStringLiteral("rozsyl"));
    EXPECT_TRUE(engine.SampleText().isEmpty()) << "app must be exactly Rozsyl";
}

}  // namespace
}  // namespace rozsyl
