// The English language file that ships with the program answers every key
// the program asks for, so that a key added without a translation fails here.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "config/ui/nastavenitexts.h"
#include "i18n/languagefile.h"
#include "i18n/preklad.h"
#include "i18n/strings.h"
#include "i18n/ui/prelozit.h"

namespace rozsyl {
namespace {

const QString kMainApp = QStringLiteral("MainApp");
const QString kSetup = QStringLiteral("Setup");

QString ShippedFile(const char* name) {
    return QStringLiteral(ROZSYL_LANG_DIR "/") + QString::fromLatin1(name);
}

// The message texts that the settings dialog looks up in its own section.
bool AskedInSetup(QStringView key) {
    return key == u"MapiPresent" || key == u"MapiNotPresent" || key == u"DefaultClient" ||
           key == u"Profile";
}

// "%s" and "%d" in the order the formatting operation fills them.
QStringList Placeholders(const QString& text) {
    QStringList found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        const QChar next = text[i + 1];
        if (next == u's' || next == u'd') found << QString(text.mid(i, 2));
        ++i;  // "%%" is a percent sign
    }
    return found;
}

struct AskedKey {
    QString section;
    QString key;
};

// Every key the program asks for, with the section it asks in.
std::vector<AskedKey> AskedKeys() {
    std::vector<AskedKey> keys;
    for (int i = 0; i < BuiltInStringCount(); ++i) {
        const QStringView key = BuiltInStringKey(i);
        keys.push_back({AskedInSetup(key) ? kSetup : kMainApp, key.toString()});
    }
    for (const TranslationItem& row : MainWindowTranslations())
        keys.push_back({kMainApp, row.key.toString()});
    for (const TranslationItem& row : SettingsTranslations())
        keys.push_back({kSetup, row.key.toString()});
    // The settings dialog's own controls beyond the translation table.
    for (const SetupText& text : NastaveniSetupTexts())
        keys.push_back({kSetup, text.key.toString()});
    return keys;
}

class ShippedEnglish : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.LoadError().isEmpty()) << engine_.LoadError().toStdString();
        ASSERT_FALSE(engine_.FileName().isEmpty()) << "missing " << path_.toStdString();
    }

    const QString path_ = ShippedFile("en.xml");
    TPreklad engine_{path_};
};

TEST_F(ShippedEnglish, IsALanguageFileOfRozsylWithASampleText) {
    EXPECT_EQ(engine_.WhatApp(), QStringLiteral("Rozsyl"));
    EXPECT_FALSE(engine_.SampleText().trimmed().isEmpty());
}

TEST_F(ShippedEnglish, EveryKeyTheProgramAsksForHasAValue) {
    for (const AskedKey& asked : AskedKeys()) {
        EXPECT_FALSE(engine_.LangString(asked.key, asked.section).trimmed().isEmpty())
            << asked.section.toStdString() << "/" << asked.key.toStdString();
    }
}

TEST_F(ShippedEnglish, MessagesKeepTheirPlaceholdersInOrder) {
    for (int i = 0; i < BuiltInStringCount(); ++i) {
        const QString key = BuiltInStringKey(i).toString();
        const QString english = engine_.LangString(key, AskedInSetup(key) ? kSetup : kMainApp);
        EXPECT_EQ(Placeholders(english), Placeholders(BuiltInString(key))) << key.toStdString();
    }
    EXPECT_EQ(Placeholders(engine_.LangString(QStringLiteral("OpenMaxWindow"), kSetup)),
              QStringList{QStringLiteral("%s")});
}

TEST_F(ShippedEnglish, HelpFileKeepsItsName) {
    EXPECT_EQ(engine_.LangString(QStringLiteral("HelpFilePath"), kMainApp),
              QStringLiteral("rozsyl.chm"));
}

// A key the program never asks for is a misspelling or a leftover.
TEST_F(ShippedEnglish, HoldsNoKeyTheProgramDoesNotAskFor) {
    QSet<QString> asked;
    for (const AskedKey& key : AskedKeys()) asked.insert(key.section + u'/' + key.key);
    const LangElement root = ReadLanguageFile(path_);
    QStringList sections;
    QSet<QString> seen;
    for (const LangElement& section : root.children) {
        sections << section.name;
        for (const LangElement& key : section.children) {
            const QString id = section.name + u'/' + key.name;
            EXPECT_TRUE(asked.contains(id)) << "not asked for: " << id.toStdString();
            EXPECT_FALSE(seen.contains(id)) << "twice: " << id.toStdString();
            seen.insert(id);
        }
    }
    EXPECT_EQ(sections, (QStringList{kMainApp, kSetup}));
}

}  // namespace
}  // namespace rozsyl
